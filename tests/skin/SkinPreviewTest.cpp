// Draws a main window of each installed skin the way the client lays it out: skinned
// panels, the tool bars in use, the category list with every level, and a specimen sheet
// of every button and row in all four states. The picture lands in the build folder as
// skin-preview.png for a human to look at; the test checks that both skins are complete.

#include "skin/Alpha.h"
#include "skin/Skin.h"
#include "skin/SkinFrame.h"
#include "skin/SkinIni.h"
#include "skin/SkinPanelLook.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QtTest>

namespace
{
// Renders each installed skin's main window into an image and checks that both skins are complete.
// RenderWindow builds a fixed 1180×860 picture. It stacks panels down a left column and a right
// area, using heights read from the skin's panel sections. The page area between them holds a
// specimen sheet of every tool bar, page, scroll, help and category piece in each state.
// InstalledSkinsAreComplete checks each skin's files, its ini keys, its icon counts and the
// opacity of its pieces. RenderPreview loads both skins on one TSkin, renders them and saves them
// with a mail popup picture as PNG files in the binary folder.
const QString SkinsFolder = QStringLiteral(QM_APPDIR_BUILD);

// One line of the category list: Level (0 to 2) picks the indentation and row height, and State (0
// to 3) is passed straight to DrawTab.
struct TRow
{
    int Level;
    // Index into the row states listed in the specimen sheet: normal, under the pointer, focused,
    // selected.
    int State;
    const char *Text;
};

// Paints a panel of the named section into rect and returns its look for inner drawing.
TSkinPanelLook PaintPanel(QPainter &g, const TSkin &skin, const QString &section, const QRect &rect,
                          const QString &caption = {}, bool bold = false)
{
    TSkinPanelLook look;
    // ApplyTo copies the section's settings into a fresh look. Caption is set after it, so the
    // argument is what gets painted.
    skin.PanelParams.Find(section).ApplyTo(look);
    look.Caption = caption;
    g.save();
    // Moving the origin lets look.Paint draw in panel-local coordinates from (0,0). The clip keeps
    // its drawing inside rect.
    g.translate(rect.topLeft());
    g.setClipRect(QRect(QPoint(0, 0), rect.size()));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(bold);
    g.setFont(font);
    look.Paint(g, rect.size());
    // Restoring undoes the translation, the clip and the font, so the caller's painter state is
    // unchanged.
    g.restore();
    return look;
}

// The padded content area, in the same coordinates as rect: a rect at 0,0 sized 100×40 with
// padding 4 on every side gives 4,4 sized 92×32.
QRect Inner(const QRect &rect, const TSkinPanelLook &look)
{
    return rect.marginsRemoved(look.Padding);
}

// Draws one skin's window from the top left down. Anchored panels are sized first and the
// stretching panel takes the rest.
QImage RenderWindow(const TSkin &skin, const QString &skinName)
{
    const QSize size(1180, 860);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter g(&image);
    QFont baseFont(QStringLiteral("DejaVu Sans"));
    baseFont.setPixelSize(12);
    g.setFont(baseFont);

    const TPanelParams &panels = skin.PanelParams;
    // Outer height of a section is top border plus inner height plus bottom border, e.g. 2 + 30 +
    // 2 = 34.
    const auto height = [&](const char *s) {
        const TPanelParam &p = panels.Find(QLatin1String(s));
        return p.BorderTop + p.InnerHeight + p.BorderBottom;
    };
    const TPanelParam &tabsPanel = panels.Find(QStringLiteral("Tabs"));
    const int leftWidth = panels.Find(QStringLiteral("Left")).BorderLeft + panels.Find(QStringLiteral("Left")).InnerWidth
                          + panels.Find(QStringLiteral("Left")).BorderRight;
    // Column width is the Tabs borders around the category row width; InstalledSkinsAreComplete
    // requires this to be 227.
    const int columnWidth = tabsPanel.BorderLeft + skin.TabParams.RowWidth + tabsPanel.BorderRight;

    // ---- left strip and left column
    const QRect leftStrip(0, 0, leftWidth, size.height());
    const TSkinPanelLook strip = PaintPanel(g, skin, QStringLiteral("Left"), leftStrip);
    {
        // The hide-column arrow, pointing left while the column is shown.
        g.setPen(strip.FontColor);
        // Three columns of 1, 3 and 5 pixels, growing to the right, make a triangle pointing left.
        // y0 centres it vertically: for height 860, y0 = 428 and the arrow spans rows 428 to 432.
        const int x0 = strip.Padding.left();
        const int y0 = (leftStrip.height() - 3) / 2;
        g.drawPoint(x0, y0 + 2);
        g.drawLine(x0 + 1, y0 + 1, x0 + 1, y0 + 3);
        g.drawLine(x0 + 2, y0, x0 + 2, y0 + 4);
    }
    int y = 0;
    // The column starts right after the strip; y runs down the column as each panel is stacked.
    const int cx = leftWidth;
    const QRect logo(cx, y, columnWidth, height("Logo"));
    const TSkinPanelLook logoLook = PaintPanel(g, skin, QStringLiteral("Logo"), logo);
    {
        QFont f = baseFont;
        f.setPixelSize(26);
        f.setBold(true);
        g.setFont(f);
        g.setPen(logoLook.FontColor);
        g.drawText(Inner(logo, logoLook), Qt::AlignCenter, QStringLiteral("Quillmart"));
        // The base font is put back so later text is not drawn at the logo's 26-pixel bold size.
        g.setFont(baseFont);
    }
    y += logo.height();
    const QRect help(cx, y, columnWidth, height("Help"));
    const TSkinPanelLook helpLook = PaintPanel(g, skin, QStringLiteral("Help"), help);
    g.setFont(baseFont);
    // Help icon 0 is drawn in the hot state with its caption, at the padded top left of the Help
    // panel.
    skin.IconParams.Find(QStringLiteral("Help")).DrawButton(0, Inner(help, helpLook).topLeft(), TDrawState::Hot, g,
                                                           QStringLiteral("Help and questions"));
    y += help.height();
    // Painted by hand rather than through PaintPanel, so the caption uses the 12-pixel base font
    // in bold; unlike PaintPanel, no clip rect is set.
    const QRect category(cx, y, columnWidth, height("Tabs category"));
    {
        QFont f = baseFont;
        f.setBold(true);
        TSkinPanelLook look;
        panels.Find(QStringLiteral("Tabs category")).ApplyTo(look);
        look.Caption = QStringLiteral("Categories");
        g.save();
        g.translate(category.topLeft());
        g.setFont(f);
        look.Paint(g, category.size());
        g.restore();
    }
    y += category.height();
    // Bottom is pinned to the image's bottom edge and Scrolls sits right above it. Tabs takes the
    // height left between the category panel and Scrolls. With Bottom 30 and Scrolls 24, Scrolls
    // starts at 806 and Tabs ends there.
    const int bottomHeight = height("Bottom");
    const int scrollHeight = height("Scrolls");
    const QRect bottom(cx, size.height() - bottomHeight, columnWidth, bottomHeight);
    const QRect scrolls(cx, bottom.top() - scrollHeight, columnWidth, scrollHeight);
    const QRect tabs(cx, y, columnWidth, scrolls.top() - y);
    const TSkinPanelLook tabsLook = PaintPanel(g, skin, QStringLiteral("Tabs"), tabs);
    // Mixes levels 0 to 2 and states 0 to 3 so the list shows nesting and highlighted rows.
    const QList<TRow> rows = {
        {0, 0, "Real estate"}, {1, 1, "Apartments"}, {2, 0, "Rent"}, {2, 3, "Sale"}, {2, 2, "Short-term rent"},
        {1, 0, "Offices and shops"}, {1, 0, "Land and plots"}, {0, 1, "Vehicles"}, {0, 2, "Industrial equipment"},
        {0, 3, "Business services"}, {1, 0, "Accounting and audit"}, {1, 3, "Legal services"},
        {1, 2, "Logistics"}, {0, 0, "Wholesale and supplies"}, {0, 0, "Jobs and partnership"},
    };
    {
        int ry = Inner(tabs, tabsLook).top();
        for (const TRow &row : rows) {
            QImage rowImage;
            // DrawTab renders the row into rowImage, which is then copied into the Tabs panel at
            // the padded left edge.
            skin.TabParams.DrawTab(row.Level, row.State, rowImage, QStringLiteral("DejaVu Sans"),
                                   QString::fromUtf8(row.Text));
            g.drawImage(Inner(tabs, tabsLook).left(), ry, rowImage);
            // The next row starts one level-specific row height lower, taken from TabHeight rather
            // than from the rendered image.
            ry += skin.TabParams.TabHeight(row.Level);
        }
    }
    const TSkinPanelLook scrollLook = PaintPanel(g, skin, QStringLiteral("Scrolls"), scrolls);
    {
        const TIconParam &p = skin.IconParams.Find(QStringLiteral("Scrolls"));
        const QPoint at = Inner(scrolls, scrollLook).topLeft();
        // The two scroll buttons sit side by side, one IconWidth apart: the first disabled, the
        // second in the normal state.
        p.DrawButton(0, at, TDrawState::Disabled, g, {});
        p.DrawButton(1, at + QPoint(p.IconWidth, 0), TDrawStates(), g, {});
    }
    const TSkinPanelLook bottomLook = PaintPanel(g, skin, QStringLiteral("Bottom"), bottom);
    {
        g.setPen(bottomLook.FontColor);
        // The bottom panel names the skin, so the two stacked shots can be told apart.
        g.drawText(Inner(bottom, bottomLook), Qt::AlignCenter, QStringLiteral("skin \u201c%1\u201d").arg(skinName));
    }

    // ---- right area
    const int rx = cx + columnWidth;
    // The right area starts where the column ends and fills the rest of the 1180-pixel width.
    const int rw = size.width() - rx;
    y = 0;
    const QRect top(rx, y, rw, height("Icons"));
    const TSkinPanelLook topLook = PaintPanel(g, skin, QStringLiteral("Icons"), top);
    {
        const TIconParam &p = skin.IconParams.Find(QStringLiteral("Icons"));
        const QRect in = Inner(top, topLook);
        int x = in.left();
        // by centres the icons vertically within the padded tool bar.
        const int by = in.top() + (in.height() - p.IconHeight) / 2;
        const auto button = [&](int index, TDrawStates flags) {
            p.DrawButton(index, QPoint(x, by), flags, g, {});
            x += p.IconWidth;
        };
        const auto separator = [&]() {
            g.setPen(SkinColor(panels.Find(QStringLiteral("Icons")).FontColor));
            g.setOpacity(0.25);
            g.drawLine(x + 5, by + 10, x + 5, by + p.IconHeight - 10);
            g.setOpacity(1);
            x += 11;
        };
        button(0, TDrawStates());
        button(1, TDrawState::Hot);
        separator();
        button(2, TDrawState::Checked);
        button(3, TDrawStates());
        button(4, TDrawStates());
        separator();
        button(5, TDrawStates());
        button(6, TDrawState::Disabled);
        // Log-in panel at the right: user name link and the log-out button.
        const int loginX = in.right() - p.IconWidth + 1;
        p.DrawButton(8, QPoint(loginX, by), TDrawStates(), g, {});
        QFont f = baseFont;
        f.setBold(true);
        f.setUnderline(true);
        g.setFont(f);
        g.setPen(SkinColor(panels.Find(QStringLiteral("Icons")).FontColor));
        // The user name box is 250 wide and ends 10 pixels left of the button, with the text
        // right-aligned against it.
        g.drawText(QRect(loginX - 260, in.top(), 250, in.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("north.trading"));
        g.setFont(baseFont);
    }
    y += top.height();
    const QRect caption(rx, y, rw, height("Caption"));
    const TSkinPanelLook captionLook = PaintPanel(g, skin, QStringLiteral("Caption"), caption);
    {
        const QRect in = Inner(caption, captionLook);
        QFont f = baseFont;
        // The caption font size comes from the panel's own font setting.
        f.setPointSize(captionLook.FontSize);
        f.setBold(true);
        g.setFont(f);
        g.setPen(captionLook.FontColor);
        const QString head = QStringLiteral("Legal services");
        g.drawText(in.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, head);
        // The bold heading's width is measured so the normal-weight tail starts after it. The
        // heading begins 6 pixels in, and 14 = 6 + 8 leaves an 8-pixel gap.
        const int w = QFontMetrics(f).horizontalAdvance(head);
        f.setBold(false);
        g.setFont(f);
        g.drawText(in.adjusted(14 + w, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u2014 all advertisements"));
        // The found counter is right-aligned 6 pixels from the inner right edge.
        g.drawText(in.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Found:  128  "));
        g.setFont(baseFont);
    }
    y += caption.height();
    const QRect mail(rx, y, rw, height("Mail"));
    const TSkinPanelLook mailLook = PaintPanel(g, skin, QStringLiteral("Mail"), mail);
    {
        const TFormParam &form = skin.FormParams.Find(QStringLiteral("Form"));
        const QRect in = Inner(mail, mailLook);
        int x = in.left() + 6;
        for (const QString &text : {QStringLiteral("All threads"), QStringLiteral("All categories")}) {
            // Each 22-pixel-tall box is centred vertically and is 190 wide, at a 200-pixel step,
            // in the Form section's active colours.
            const QRect box(x, in.top() + (in.height() - 22) / 2, 190, 22);
            g.fillRect(box, SkinColor(form.ActiveColor));
            g.setPen(SkinColor(form.LineColor));
            g.drawRect(box.adjusted(0, 0, -1, -1));
            g.setPen(SkinColor(form.ActiveFontColor));
            g.drawText(box.adjusted(8, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            g.drawText(box.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u25BE"));
            x += 200;
        }
        g.setPen(mailLook.FontColor);
        // After the loop x points past the second box, so the label follows 4 pixels after it.
        g.drawText(QRect(x + 4, in.top(), 80, in.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Show"));
    }
    y += mail.height();
    const int pagesHeight = height("Pages");
    // Pages is pinned to the bottom, and the WB page area fills the height between Mail and Pages.
    const QRect pagesRect(rx, size.height() - pagesHeight, rw, pagesHeight);
    const QRect wb(rx, y, rw, pagesRect.top() - y);
    // WB is painted before the specimen sheet so the sheet lies on top. Pages is painted after it
    // and covers anything that runs into its band.
    const TSkinPanelLook wbLook = PaintPanel(g, skin, QStringLiteral("WB"), wb);

    // ---- the page area shows a specimen sheet of every piece in every state
    {
        const QRect in = Inner(wb, wbLook).adjusted(12, 8, -12, -8);
        // On a dark page background (lightness below 128) the light ink is used; otherwise the
        // dark one.
        const bool dark = wbLook.Color.lightness() < 128;
        const QColor ink = dark ? QColor(0xD7, 0xDE, 0xE5) : QColor(0x2A, 0x3B, 0x4D);
        QFont head = baseFont;
        head.setBold(true);
        head.setPixelSize(13);
        int sy = in.top();
        // Draws a bold 13-pixel heading with its baseline 13 pixels down, then moves sy 22 pixels
        // lower.
        const auto heading = [&](const QString &text) {
            g.setFont(head);
            g.setPen(ink);
            g.drawText(QPoint(in.left(), sy + 13), text);
            sy += 22;
            g.setFont(baseFont);
        };
        const QStringList stateNames = {QStringLiteral("normal"), QStringLiteral("hot"), QStringLiteral("pressed"),
                                        QStringLiteral("disabled")};
        // Parallel to stateNames: index s gives both the label and the draw flags for a row.
        const QList<TDrawStates> flags = {TDrawStates(), TDrawState::Hot, TDrawState::Checked, TDrawState::Disabled};
        heading(QStringLiteral("Tool bar buttons in the four states"));
        const TIconParam &icons = skin.IconParams.Find(QStringLiteral("Icons"));
        const QColor bar = SkinColor(panels.Find(QStringLiteral("Icons")).Color);
        for (int s = 0; s < 4; ++s) {
            g.setPen(ink);
            g.drawText(QRect(in.left(), sy, 70, icons.IconHeight), Qt::AlignLeft | Qt::AlignVCenter, stateNames[s]);
            // The bar colour sits behind all icons with 4 pixels either side: icons start at +74,
            // and the width is count × IconWidth + 8.
            g.fillRect(QRect(in.left() + 70, sy, icons.IconWidth * icons.IconCount + 8, icons.IconHeight), bar);
            for (int i = 0; i < icons.IconCount; ++i)
                icons.DrawButton(i, QPoint(in.left() + 74 + i * icons.IconWidth, sy), flags[s], g, {});
            sy += icons.IconHeight + 2;
        }
        sy += 8;
        heading(QStringLiteral("Page bar, scroll and help buttons"));
        const TIconParam &pages = skin.IconParams.Find(QStringLiteral("Pages"));
        const TIconParam &scroll = skin.IconParams.Find(QStringLiteral("Scrolls"));
        const TIconParam &helpStrip = skin.IconParams.Find(QStringLiteral("Help"));
        QFont tahoma = baseFont;
        tahoma.setPointSize(9);
        for (int s = 0; s < 4; ++s) {
            int x = in.left();
            g.setFont(tahoma);
            for (int i = 0; i < pages.IconCount; ++i) {
                // Only button 2 carries text, the page number s + 7, so the rows read 7 to 10.
                pages.DrawButton(i, QPoint(x, sy), flags[s], g, i == 2 ? QString::number(s + 7) : QString());
                x += pages.IconWidth + 2;
            }
            x += 14;
            for (int i = 0; i < scroll.IconCount; ++i) {
                // Scroll buttons are raised 2 pixels and the help button 4, to line up visually
                // with the page buttons.
                scroll.DrawButton(i, QPoint(x, sy - 2), flags[s], g, {});
                x += scroll.IconWidth + 2;
            }
            x += 14;
            g.setFont(baseFont);
            // The Help panel colour is filled first, because the help button is drawn over its
            // panel background.
            g.fillRect(QRect(x, sy - 4, helpStrip.IconWidth, helpStrip.IconHeight), SkinColor(panels.Find(QStringLiteral("Help")).Color));
            helpStrip.DrawButton(0, QPoint(x, sy - 4), flags[s], g, QStringLiteral("Help"));
            // The row step covers the taller of the page and help buttons plus 4 pixels.
            sy += qMax(pages.IconHeight, helpStrip.IconHeight) + 4;
        }
        sy += 8;
        heading(QStringLiteral("Category rows: levels 0 to 2 in the four states"));
        const QStringList rowStates = {QStringLiteral("normal"), QStringLiteral("under the pointer"),
                                       QStringLiteral("focused"), QStringLiteral("selected")};
        // Each level gets its own column, one row width plus 14 pixels wide.
        const int colWidth = skin.TabParams.RowWidth + 14;
        const QColor tabsColor = SkinColor(tabsPanel.Color);
        for (int level = 0; level < 3; ++level) {
            int ry = sy;
            for (int s = 0; s < 4; ++s) {
                QImage rowImage;
                skin.TabParams.DrawTab(level, s, rowImage, QStringLiteral("DejaVu Sans"),
                                       QStringLiteral("Level %1, %2").arg(level).arg(rowStates[s]));
                // The Tabs background extends 4 pixels either side of the row, so it looks as it
                // does in the list panel.
                g.fillRect(QRect(in.left() + level * colWidth - 4, ry, rowImage.width() + 8, rowImage.height()), tabsColor);
                g.drawImage(in.left() + level * colWidth, ry, rowImage);
                // Rows in a column stack by the rendered image's own height.
                ry += rowImage.height();
            }
        }
        // A borderless skinned window with its frame, lying over the page.
        const TFormParam &form = skin.FormParams.Find(QStringLiteral("Form"));
        // A 300×170 window is placed at the sheet's top right and drawn in local coordinates after
        // the translation.
        const QRect chat(in.right() - 300, in.top() + 4, 300, 170);
        g.save();
        g.translate(chat.topLeft());
        QFont formFont = baseFont;
        PaintSkinFrame(g, chat.size(), form, QStringLiteral("Thread: delivery terms"), formFont);
        // Message area, inset 8 pixels, below a 28-pixel band at the top.
        const QRect memo(8, 28, chat.width() - 16, 96);
        g.fillRect(memo, SkinColor(form.ActiveColor));
        g.setPen(SkinColor(form.ActiveFontColor));
        g.drawText(memo.adjusted(6, 4, -6, -4), Qt::TextWordWrap,
                   QStringLiteral("north.trading: We can ship the first batch on Monday.\n"
                                  "you: Fine, please send the invoice."));
        // The edit box is chat width − 90 = 210 wide, spanning 8 to 218. That leaves room for the
        // Send label at 222 to 292.
        const QRect edit(8, 132, chat.width() - 90, 26);
        g.fillRect(edit, SkinColor(form.DisabledColor));
        g.setPen(SkinColor(form.DisabledFontColor));
        g.drawText(edit.adjusted(6, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Write a reply\u2026"));
        g.setPen(SkinColor(form.FontColor));
        g.drawText(QRect(chat.width() - 78, 132, 70, 26), Qt::AlignCenter, QStringLiteral("Send"));
        g.restore();
    }

    const TSkinPanelLook pagesLook = PaintPanel(g, skin, QStringLiteral("Pages"), pagesRect);
    {
        const TIconParam &p = skin.IconParams.Find(QStringLiteral("Pages"));
        // barWidth is used to centre the page bar horizontally in the Pages panel.
        const int barWidth = 17 * p.IconWidth + 24;
        int x = pagesRect.left() + pagesRect.width() / 2 - barWidth / 2;
        // Buttons are aligned to the panel's top padding.
        const int by = pagesRect.top() + pagesLook.Padding.top();
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(9);
        const auto button = [&](int index, TDrawStates flags, const QString &text, bool bold = false) {
            QFont bf = f;
            bf.setBold(bold);
            g.setFont(bf);
            p.DrawButton(index, QPoint(x, by), flags, g, text);
            x += p.IconWidth;
        };
        button(0, TDrawState::Disabled, {});
        button(1, TDrawStates(), {});
        x += 2;
        // Pages 11 to 20: 13 is checked and bold, 15 is hot, 19 and 20 are disabled, and the rest
        // are normal.
        for (int n = 11; n <= 20; ++n)
            button(2, n == 13 ? TDrawStates(TDrawState::Checked) : n == 15 ? TDrawStates(TDrawState::Hot) : n > 18 ? TDrawStates(TDrawState::Disabled) : TDrawStates(), QString::number(n), n == 13);
        x += 2;
        button(3, TDrawStates(), {});
        button(4, TDrawState::Disabled, {});
        x += 8;
        // Page-size choices 10, 20 and 30, with 10 checked and bold.
        button(2, TDrawState::Checked, QStringLiteral("10"), true);
        button(2, TDrawStates(), QStringLiteral("20"));
        button(2, TDrawStates(), QStringLiteral("30"));
    }
    return image;
}
} // namespace

// Qt test case for the installed skins: a data-driven completeness check per skin and one
// rendering pass that writes the preview images.
class TSkinPreviewTest : public QObject
{
    Q_OBJECT

private slots:
    void InstalledSkinsAreComplete_data();
    void InstalledSkinsAreComplete();
    void RenderPreview();
};

// One row per skin folder name; the test below runs once for each.
void TSkinPreviewTest::InstalledSkinsAreComplete_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("default") << QStringLiteral("default");
    QTest::newRow("night") << QStringLiteral("night");
}

void TSkinPreviewTest::InstalledSkinsAreComplete()
{
    QFETCH(QString, name);
    // Joined with no separator, so the base folder value must end in one.
    const QString folder = SkinsFolder + QStringLiteral("skins/") + name + QLatin1Char('/');
    QVERIFY(QFile::exists(folder + QStringLiteral("skin.bmp")));
    QVERIFY(QFile::exists(folder + QStringLiteral("skin.css")));
    const TSkinIni ini = TSkinIni::FromFile(folder + QStringLiteral("skin.ini"));
    QStringList missing;
    // Missing keys are collected as section/key instead of failing at the first one, so one
    // failure reports every gap.
    const auto need = [&](const QString &section, const QStringList &keys) {
        for (const QString &key : keys)
            if (!ini.HasKey(section, key))
                missing << section + QLatin1Char('/') + key;
    };
    const QStringList formKeys = {"fffc", "ffbg", "fhfc", "fhbg", "foafc", "foabg", "fodfc", "fodbg", "flc"};
    for (const char *s : {"Form", "AdvForm", "OptForm"})
        need(QLatin1String(s), formKeys);
    const QStringList panelKeys = {"px", "py", "pt", "pr", "pb", "pl", "ph", "pw", "pbg", "pfc", "pfs"};
    // These are the panel sections RenderWindow paints.
    for (const char *s : {"Left", "Logo", "Help", "Tabs category", "Tabs", "Scrolls", "Bottom", "Icons", "Caption",
                          "Mail", "WB", "Pages"})
        need(QLatin1String(s), panelKeys);
    const QStringList iconKeys = {"ix", "iy", "iw", "ih", "icount", "ifc0", "ifc1", "ifc2", "ifc3"};
    for (const char *s : {"Help", "Scrolls", "Icons", "Pages"})
        need(QLatin1String(s), iconKeys);
    const QStringList rowKeys = {"tx", "ty", "th", "ti", "tfc0", "tfc1", "tfc2", "tfc3"};
    for (const char *s : {"Tabs level0", "Tabs level1", "Tabs level2"})
        need(QLatin1String(s), rowKeys);
    // Tabs also needs tw, in addition to its panel keys.
    need(QStringLiteral("Tabs"), {QStringLiteral("tw")});
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));

    // The main tool bar needs add, search, three list modes, mail, recommend, log in, log out.
    TSkin skin;
    // The base folder must be set before Load so the skin is read from the build tree.
    skin.SetBaseDir(SkinsFolder);
    skin.Load(name);
    // Icons needs 9 buttons; RenderWindow draws indices 0 to 6 and 8 on the tool bar, and all of
    // them on the specimen sheet.
    QCOMPARE(skin.IconParams.Find(QStringLiteral("Icons")).IconCount, 9);
    QCOMPARE(skin.IconParams.Find(QStringLiteral("Pages")).IconCount, 5);
    QCOMPARE(skin.IconParams.Find(QStringLiteral("Scrolls")).IconCount, 2);
    QCOMPARE(skin.IconParams.Find(QStringLiteral("Help")).IconCount, 1);
    // Every piece lies inside the picture: no transparent pixel was cut.
    for (const TIconParam &strip : skin.IconParams.Items)
        for (const auto &states : strip.Pieces)
            for (const QImage &piece : states)
                QVERIFY(!piece.isNull() && piece.pixelColor(piece.width() - 1, piece.height() - 1).alpha() == 255);
    // Same corner check for each category level's pieces.
    for (const TTabParam &level : skin.TabParams.Levels)
        for (const QImage &piece : level.Pieces)
            QVERIFY(!piece.isNull() && piece.pixelColor(piece.width() - 1, piece.height() - 1).alpha() == 255);
    // The left column is 227 pixels wide, as the window is designed.
    const TPanelParam &tabs = skin.PanelParams.Find(QStringLiteral("Tabs"));
    QCOMPARE(tabs.BorderLeft + skin.TabParams.RowWidth + tabs.BorderRight, 227);
}

void TSkinPreviewTest::RenderPreview()
{
    TSkin skin;
    skin.SetBaseDir(SkinsFolder);
    // ScanSkins runs after SetBaseDir and must find at least the two skins rendered below.
    skin.ScanSkins();
    QVERIFY(skin.SkinCount() >= 2);
    QList<QImage> shots;
    for (const QString &name : {QStringLiteral("default"), QStringLiteral("night")}) {
        // Load replaces the current skin data on this one object, so each skin is rendered right
        // after it is loaded.
        skin.Load(name);
        shots << RenderWindow(skin, name);
    }
    // The new-mail popup picture, laid over a desktop-like background.
    QImage popup = LoadBitmapResource(QStringLiteral("MAILPOPUP"));
    // The popup text is drawn into the popup image itself before that image is placed on the
    // sheet.
    DrawAlphaText(QStringLiteral("New message from north.trading"), QRect(70, 60, 220, 40), 0, 0x4D3B2A, popup);
    DrawAlphaText(QStringLiteral("Open mail"), QRect(20, 148, 130, 20), 0, 0x804F1F, popup);

    const int gap = 16;
    // Sheet height is two shots plus three gaps plus the popup: default at top, night one gap
    // below it, then the popup after another gap, indented by one gap, with a final gap at the
    // bottom.
    QImage sheet(shots[0].width(), shots[0].height() * 2 + gap * 3 + popup.height(), QImage::Format_RGB32);
    sheet.fill(QColor(0x70, 0x78, 0x84));
    QPainter g(&sheet);
    g.drawImage(0, 0, shots[0]);
    g.drawImage(0, shots[0].height() + gap, shots[1]);
    g.drawImage(gap, shots[0].height() * 2 + gap * 2, popup);
    // Painting is ended before the sheet is saved.
    g.end();
    const QString file = QStringLiteral(QM_BINARY_DIR) + QStringLiteral("/skin-preview.png");
    // Only the combined sheet's save is checked; the two per-skin files are also written.
    QVERIFY(sheet.save(file));
    shots[0].save(QStringLiteral(QM_BINARY_DIR) + QStringLiteral("/skin-preview-default.png"));
    shots[1].save(QStringLiteral(QM_BINARY_DIR) + QStringLiteral("/skin-preview-night.png"));
    qInfo("preview: %s", qPrintable(file));
}

QTEST_MAIN(TSkinPreviewTest)
#include "SkinPreviewTest.moc"
