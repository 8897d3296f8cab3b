#pragma once

#include "app/shell/MenuModel.h"

#include <QAbstractButton>
#include <QWidget>

class HotkeyCenter;
class PanelButton;
class QLabel;
class QTimer;
class QVBoxLayout;
class RecordDot;
class ScreenRecorder;
class Updates;

// One row of the menu, drawn as a menu item.
class MenuRowButton : public QAbstractButton {
    Q_OBJECT
public:
    MenuRowButton(const MenuModel::Row& row, QWidget* parent = nullptr);

    const MenuModel::Row& row() const { return m_row; }
    MenuModel::RowLook look() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MenuModel::Row m_row;
    bool m_hovering = false;
};

// The program's main control surface, hung from the tray icon: the recording header with its
// Stop button while a recording runs, the record commands with their shortcuts, the ways into
// the editor, updates, About, Settings and Quit. It can be hosted in any window.
class MenuView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    MenuView(ScreenRecorder& recorder, HotkeyCenter& hotkeys, Updates& updates, QWidget* parent = nullptr);

    MenuModel::State state() const;
    const std::vector<MenuModel::Item>& items() const { return m_items; }
    MenuRowButton* rowButton(MenuModel::RowId id) const;
    QLabel* headerText() const { return m_headerText; }
    PanelButton* stopButton() const { return m_stop; }
    bool headerShown() const;

    // Always the menu's width; as tall as its rows.
    QSize sizeHint() const override;

    // What choosing a row does: the menu asks to be dismissed first, then the row acts.
    void choose(MenuModel::RowId id);

signals:
    // Before every row's action: the window hosting the menu hides itself.
    void dismissRequested();

private:
    void rebuild();
    void refreshHeader();
    void act(MenuModel::RowId id);

    ScreenRecorder& m_recorder;
    HotkeyCenter& m_hotkeys;
    Updates& m_updates;
    std::vector<MenuModel::Item> m_items;
    QWidget* m_header;
    RecordDot* m_dot;
    QLabel* m_headerText;
    PanelButton* m_stop;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    QTimer* m_tick;
};
