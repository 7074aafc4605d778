/*
 * Checks the skinned widgets against hand-built skin data, with each case drawing into an
 * offscreen grab and reading back pixels. TSkinPanel is checked twice. First, its size per
 * alignment, its margins, frame image, colour and font after a parameter set is applied. Second,
 * its painting, where its OnPaint hook draws after the frame and the inner colour. TSkinFrame is
 * checked for making its host window frameless, painting the form colours, classifying points, and
 * dragging the window by its caption. TSkinToolButton is checked for picking its image from the
 * checked, forced and disabled states.
 */
#include "common/SkinFrame.h"
#include "common/SkinPanel.h"
#include "common/SkinToolButton.h"
#include "skin/Skin.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

// Needed so TAlign values can sit in a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TAlign)

namespace
{
// One panel section shared by both panel tests: borders 4/5/6/7 around a 50x20 inner area, so the
// full outer size is 60x32. The colours read as 0xRRGGBB, as the checks against green and blue
// show.
TPanelParam Section()
{
    TPanelParam p;
    p.BorderLeft = 4;
    p.BorderTop = 5;
    p.BorderRight = 6;
    p.BorderBottom = 7;
    p.InnerWidth = 50;
    p.InnerHeight = 20;
    p.Color = 0x00FF00;
    p.FontColor = 0x0000FF;
    p.FontSize = 12;
    // A solid blue 20x22 image, so the frame's size and the panel's corner pixel can be
    // recognised.
    p.Piece = QImage(20, 22, QImage::Format_ARGB32_Premultiplied);
    p.Piece.fill(Qt::blue);
    return p;
}
} // namespace

class TSkinWidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    void PanelTakesSkin_data();
    void PanelTakesSkin();
    void PanelPaintsAndRaisesOnPaint();
    void FramePaintsAndDrags();
    void ToolButtonDrawsItsState();
};

void TSkinWidgetsTest::PanelTakesSkin_data()
{
    QTest::addColumn<TAlign>("align");
    QTest::addColumn<QSize>("size");
    QTest::newRow("client keeps its size") << TAlign::Client << QSize(300, 200);
    // Top alignment takes only the height from the skin (5 + 20 + 7 = 32) and keeps the 300 width.
    QTest::newRow("top gets the height") << TAlign::Top << QSize(300, 5 + 20 + 7);
    QTest::newRow("left gets the width") << TAlign::Left << QSize(4 + 50 + 6, 200);
    // With no alignment both sides come from the skin: 4 + 50 + 6 = 60 wide, 5 + 20 + 7 = 32 high.
    QTest::newRow("none gets both") << TAlign::None << QSize(60, 32);
}

void TSkinWidgetsTest::PanelTakesSkin()
{
    QFETCH(TAlign, align);
    QFETCH(QSize, size);
    TSkinPanel panel;
    panel.Align = align;
    // Sized before the skin is applied, so the test shows which of the two sides ApplyTo
    // overrides.
    panel.resize(300, 200);
    Section().ApplyTo(panel);
    QCOMPARE(panel.size(), size);
    QCOMPARE(panel.contentsMargins(), QMargins(4, 5, 6, 7));
    QCOMPARE(panel.Frame().size(), QSize(20, 22));
    QCOMPARE(panel.palette().color(QPalette::Window), QColor(Qt::green));
    QCOMPARE(panel.font().pointSize(), 12);
}

void TSkinWidgetsTest::PanelPaintsAndRaisesOnPaint()
{
    TSkinPanel panel;
    panel.Align = TAlign::Client;
    panel.resize(100, 60);
    Section().ApplyTo(panel);
    panel.SetCaption(QStringLiteral("Categories"));
    int painted = 0;
    // The hook counts its calls and draws one yellow pixel inside the 100x60 panel. That pixel
    // surviving the grab shows the hook runs after the panel's own painting.
    panel.OnPaint = [&](QPainter &canvas) {
        ++painted;
        canvas.fillRect(QRect(50, 30, 1, 1), Qt::yellow);
    };
    const QImage shot = panel.grab().toImage();
    QVERIFY(painted >= 1);
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::blue));    // frame
    // (10,10) lies past the 4-pixel left and 5-pixel top borders, so it must show the inner
    // colour.
    QCOMPARE(shot.pixelColor(10, 10), QColor(Qt::green)); // inner colour
    QCOMPARE(shot.pixelColor(50, 30), QColor(Qt::yellow)); // the owner draws last
}

void TSkinWidgetsTest::FramePaintsAndDrags()
{
    TSkin skin;
    // Find hands back a const reference, so the cast lets the test edit the skin's stored "Form"
    // entry in place before the frame is built from it.
    TFormParam &form = const_cast<TFormParam &>(skin.FormParams.Find(QStringLiteral("Form")));
    form.LineColor = 0x0000FF;
    form.Color = 0xFFFFFF;
    form.HeaderColor = 0xFF0000;
    QWidget window;
    auto *frame = new TSkinFrame(&window, TSkinFrame::TVariant::DragAndResize, QStringLiteral("Form"), &skin);
    frame->SetTitle(QStringLiteral("Thread"));
    // The frame's constructor alone must have made its parent frameless, before any geometry or
    // show.
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 200, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(100, 19), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(150, 10), QColor(Qt::blue));
    QCOMPARE(shot.pixelColor(100, 60), QColor(Qt::white));

    // A point in the header band reports Caption, while the corner at (0,0) reports Left.
    QCOMPARE(frame->HitTest(QPoint(100, 10)), THitArea::Caption);
    QCOMPARE(frame->HitTest(QPoint(0, 0)), THitArea::Left);
    // Where the platform has no system move (offscreen), the frame moves the window itself.
    const QPoint start = window.pos();
    // Press at (100,10) in the caption and move with the left button held to (130,25). The window
    // must then shift by (30,15).
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 10));
    // Built by hand so the move carries Qt::LeftButton in the held buttons while the changed
    // button is NoButton.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 25), window.mapToGlobal(QPointF(130, 25)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&window, &move);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(130, 25));
    QCOMPARE(window.pos(), start + QPoint(30, 15));
    // A press in the body is left to the window.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 60), window.mapToGlobal(QPointF(100, 60)), Qt::LeftButton,
                      Qt::LeftButton, {});
    // The cast reaches QObject's public eventFilter whatever its access in TSkinFrame. A false
    // result means the body press is not consumed.
    QVERIFY(!static_cast<QObject *>(frame)->eventFilter(&window, &press));
}

void TSkinWidgetsTest::ToolButtonDrawsItsState()
{
    TSkin skin;
    // Turns the skin's "Pages" strip into one 20x20 icon with four state images: red, green, blue
    // and gray.
    TIconParam &strip = const_cast<TIconParam &>(skin.IconParams.Find(QStringLiteral("Pages")));
    strip.IconWidth = strip.IconHeight = 20;
    strip.IconCount = 1;
    strip.Pieces.resize(1);
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
    for (int s = 0; s < 4; ++s) {
        strip.Pieces[0][size_t(s)] = QImage(20, 20, QImage::Format_ARGB32_Premultiplied);
        strip.Pieces[0][size_t(s)].fill(colors[s]);
    }
    TSkinToolButton button(QStringLiteral("Pages"), 0, nullptr, &skin);
    button.resize(20, 20);
    button.setCheckable(true);
    // Unchecked and enabled shows the first image.
    QCOMPARE(button.grab().toImage().pixelColor(1, 1), QColor(Qt::red));
    button.setChecked(true);
    QCOMPARE(button.grab().toImage().pixelColor(1, 1), QColor(Qt::blue));
    button.setChecked(false);
    // ForceChecked shows the checked image while the button itself is unchecked.
    button.ForceChecked = true;
    QCOMPARE(button.grab().toImage().pixelColor(1, 1), QColor(Qt::blue));
    button.setEnabled(false);
    // Disabled shows the fourth image, even with ForceChecked still set.
    QCOMPARE(button.grab().toImage().pixelColor(1, 1), QColor(Qt::gray));
}

QTEST_MAIN(TSkinWidgetsTest)
#include "SkinWidgetsTest.moc"
