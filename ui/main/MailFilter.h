#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QPushButton;

// The mail filter bar above the threads list: thread direction (ThCombo) and category
// (TabsCombo) take effect only through MailButton, which asks the core for the threads list
// with both as address parameters.
class TMailFilter : public QObject
{
    Q_OBJECT
public:
    TMailFilter(QComboBox *thCombo, QComboBox *tabsCombo, QPushButton *mailButton, QObject *parent = nullptr);

    // Item data of TabsCombo: the category's IdTab (none on the first item) and its level.
    static constexpr int IdTabRole = Qt::UserRole;
    static constexpr int LevelRole = Qt::UserRole + 1;
    static constexpr int ItemHeight = 18;
    static constexpr int DropDownCount = 18;

    // Part of the reload routine: the texts of both lists in the member's language and the
    // categories of the core, keeping the choices where they still exist. text looks up a
    // key of the text table.
    void FillLists(const std::function<QString(const QString &)> &text);
    // The filter in force as the address parameters of the threads list, then the request.
    void MailButtonClick();
    // The mail mode button: both lists back to their first item.
    void Reset();

private:
    void UpdateDropDownWidth();

    QComboBox *FThCombo;
    QComboBox *FTabsCombo;
};
