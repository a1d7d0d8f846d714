#pragma once
// A history mirrored into menus: THistoryMenuList shows the entries of a
// THistoryList as numbered items ("1 text", "2 text", ... with hexadecimal
// numbers) after the items a menu holds, copies those items into a second
// menu and reports which entry was clicked.
#include "settings/HistoryList.h"

#include <QActionGroup>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;

// Called when a mirrored menu item is clicked. `sender` is the attached menu
// (not the clicked item).
using TListMenuEvent = std::function<void(QObject* sender, const QString& menuText)>;
using TListMenuEventIndex = std::function<void(QObject* sender, int index)>;

class THistoryMenuList : public THistoryList {
public:
    THistoryMenuList() = default;
    // Removes the mirrored menu items.
    ~THistoryMenuList() override;

    // Checks the menu item of the entry equal to `s`; false when there is none.
    bool SelectMenuItem(const QString& s);

    QMenu* Menu() const { return m_menu; }
    // Entries are mirrored after the items the menu holds now (after a
    // separator when it holds any). The menu is not owned.
    void SetMenu(QMenu* menu);
    QMenu* Menu2() const { return m_menu2; }
    // Receives copies of the mirrored items (its own items are replaced).
    void SetMenu2(QMenu* menu) { m_menu2 = menu; }
    bool RadioMenu() const { return m_radioMenu; }
    void SetRadioMenu(bool value) { m_radioMenu = value; }
    const TListMenuEvent& OnAutoItemClick() const { return m_onAutoItemClick; }
    void SetOnAutoItemClick(TListMenuEvent handler) { m_onAutoItemClick = std::move(handler); }
    const TListMenuEventIndex& OnAutoItemClickIndex() const { return m_onAutoItemClickIndex; }
    void SetOnAutoItemClickIndex(TListMenuEventIndex handler) {
        m_onAutoItemClickIndex = std::move(handler);
    }
    int SeparatorCount() const { return m_separatorCount; }

    // Click handler of every mirrored item (`sender` is the clicked item):
    // checks it and reports the entry whose number its caption begins with.
    virtual void MenuItemClick(QAction* sender);

protected:
    void RemoveMirroredItems() override;
    void BuildMirroredItems() override;

private:
    QAction* NewMenuItem(int index);
    void ConnectClick(QAction* item);

    QPointer<QMenu> m_menu;
    QPointer<QMenu> m_menu2;
    QPointer<QActionGroup> m_radioGroup;
    int m_separatorCount = 0;
    int m_menuSizeBefore = 0;
    TListMenuEvent m_onAutoItemClick;
    TListMenuEventIndex m_onAutoItemClickIndex;
    bool m_radioMenu = false;
    QString m_checkedItem;
};
