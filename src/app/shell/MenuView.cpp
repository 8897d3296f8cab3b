/*
 * Draws the menu shared by the tray popup and the fallback window, and carries out what its rows
 * ask for. Signals from the recorder, hotkeys and updates lead to rebuild(), which takes a fresh
 * state(), has MenuModel turn it into items and replaces the row widgets. While a header is due, a
 * timer refreshes its text between rebuilds. Row clicks, the two in-app shortcuts and outside
 * callers meet in choose(), which checks the row, asks for dismissal and only then calls act().
 */
#include "app/shell/MenuView.h"

#include "app/panels/PanelButton.h"
#include "app/panels/Symbol.h"
#include "app/panels/Tint.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/RecordDot.h"
#include "app/recording/ScreenRecorder.h"
#include "app/shell/About.h"
#include "app/shell/App.h"
#include "app/shell/EditorService.h"
#include "app/shell/SettingsView.h"
#include "app/shell/Updates.h"

#include <QEnterEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>

namespace {

constexpr int kSymbolSize = 14;
constexpr int kRowPaddingX = 8;
constexpr int kRowPaddingY = 4;
// Gap between the symbol and the title; sizeHint() and paintEvent() must both use it, or titles no
// longer fit the width asked for.
constexpr int kLabelSpacing = 6;
// Two refreshes a second, so the elapsed time shown lags by about half a second at most.
constexpr int kTickMs = 500;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setContentsMargins(0, 4, 0, 4);
    // Nine pixels: the 4-pixel margins above and below plus one pixel for the line.
    line->setFixedHeight(9);
    return line;
}

} // namespace

// Keeps its own copy of the row, so the button does not depend on the item list that rebuild()
// replaces.
MenuRowButton::MenuRowButton(const MenuModel::Row& row, QWidget* parent)
    : QAbstractButton(parent)
    , m_row(row)
{
    setText(row.title);
    setEnabled(row.enabled);
    setAttribute(Qt::WA_Hover);
    // Clicking a row leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Combines hover, enabled state and palette at the time of the call, so a theme change needs no
// cached colours refreshed.
MenuModel::RowLook MenuRowButton::look() const
{
    return MenuModel::rowLook(m_hovering, isEnabled(), palette());
}

// Adds up the same parts that paintEvent() lays out. With a title 100 pixels wide and a shortcut
// of 40, the width is 16 + 14 + 6 + 100 + 52 = 188, where 52 includes a 12-pixel gap before the
// shortcut. A font 17 pixels high gives a height of 8 + 17 = 25; a font lower than the symbol
// gives 8 + 14 = 22.
QSize MenuRowButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int shortcutWidth = m_row.shortcut.isEmpty() ? 0 : metrics.horizontalAdvance(m_row.shortcut) + 12;
    return {kRowPaddingX * 2 + kSymbolSize + kLabelSpacing + metrics.horizontalAdvance(m_row.title)
            + shortcutWidth,
        kRowPaddingY * 2 + std::max(metrics.height(), kSymbolSize)};
}

void MenuRowButton::paintEvent(QPaintEvent*)
{
    const MenuModel::RowLook rowLook = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it fades background, symbol and both texts alike.
    painter.setOpacity(rowLook.opacity);
    if (rowLook.background) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(path, *rowLook.background);
    }
    const QRect content = rect().adjusted(kRowPaddingX, kRowPaddingY, -kRowPaddingX, -kRowPaddingY);
    const QRectF symbolBox(
        content.left(), content.center().y() - kSymbolSize / 2.0, kSymbolSize, kSymbolSize);
    Symbol::paint(painter, symbolBox, m_row.symbol, rowLook.foreground);
    painter.setPen(rowLook.foreground);
    // Title and shortcut share this box, one aligned left and the other right; it starts 20 pixels
    // in, past the symbol and its gap.
    const QRect titleBox = content.adjusted(kSymbolSize + kLabelSpacing, 0, 0, 0);
    painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft, m_row.title);
    if (!m_row.shortcut.isEmpty()) {
        QColor secondary = rowLook.foreground;
        // The secondary colour is used only on a clear row; on a highlight the shortcut keeps the
        // foreground chosen to go with that background.
        if (!rowLook.background)
            secondary = Tint::color(Tint::Role::secondary, palette());
        painter.setPen(secondary);
        painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignRight, m_row.shortcut);
    }
}

void MenuRowButton::enterEvent(QEnterEvent* event)
{
    // Set before update(), since look() reads it when the repaint comes.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRowButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

MenuView::MenuView(ScreenRecorder& recorder, HotkeyCenter& hotkeys, Updates& updates, QWidget* parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_hotkeys(hotkeys)
    , m_updates(updates)
    , m_header(new QWidget(this))
    , m_dot(new RecordDot(false, m_header))
    , m_headerText(new QLabel(m_header))
    , m_stop(new PanelButton(QStringLiteral("Stop"), QStringLiteral("stop.fill"), PanelButtonStyle::red(),
          PanelButton::Display::titleAndIcon, m_header))
    , m_rows(new QWidget(this))
    , m_rowsLayout(new QVBoxLayout(m_rows))
    , m_tick(new QTimer(this))
{
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);

    auto* headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->setSpacing(8);
    headerRow->addWidget(m_dot);
    QFont headerFont = m_headerText->font();
    headerFont.setWeight(QFont::Medium);
    m_headerText->setFont(headerFont);
    Tint::apply(m_headerText, Tint::Role::red);
    headerRow->addWidget(m_headerText);
    headerRow->addStretch();
    headerRow->addWidget(m_stop);
    headerLayout->addLayout(headerRow);
    headerLayout->addWidget(divider(m_header));
    layout->addWidget(m_header);

    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    layout->addWidget(m_rows);

    // Dismisses before stopping, the same order choose() keeps for the rows.
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        emit dismissRequested();
        m_recorder.stop();
    });
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &MenuView::refreshHeader);

    // These go through choose() like a click, so a disabled or absent row ignores its shortcut
    // too.
    auto* settings = new QShortcut(QKeySequence(QString::fromLatin1(MenuModel::kSettingsShortcut)), this);
    connect(settings, &QShortcut::activated, this, [this] { choose(MenuModel::RowId::settings); });
    auto* quit = new QShortcut(QKeySequence(QString::fromLatin1(MenuModel::kQuitShortcut)), this);
    connect(quit, &QShortcut::activated, this, [this] { choose(MenuModel::RowId::quit); });

    connect(&m_recorder, &ScreenRecorder::phaseChanged, this, &MenuView::rebuild);
    connect(&m_recorder, &ScreenRecorder::lastChanged, this, &MenuView::rebuild);
    connect(&m_hotkeys, &HotkeyCenter::combosChanged, this, &MenuView::rebuild);
    connect(&m_updates, &Updates::pendingChanged, this, &MenuView::rebuild);
    connect(&m_updates, &Updates::canCheckChanged, this, &MenuView::rebuild);
    // Last, once the layout, the timer and the connections exist; it also sets the header's first
    // state.
    rebuild();
}

// A snapshot read afresh on each call. The tray's context menu builds its items from it too, so
// both menus follow the same rules.
MenuModel::State MenuView::state() const
{
    MenuModel::State state;
    state.phase = m_recorder.phase();
    state.elapsed = m_recorder.elapsed(ScreenRecorder::Instant::clock::now());
    state.hasLast = m_recorder.last().has_value();
    state.combos = m_hotkeys.combos();
    state.pending = m_updates.pending();
    state.canCheck = m_updates.canCheck();
    return state;
}

QSize MenuView::sizeHint() const
{
    return {kWidth, QWidget::sizeHint().height()};
}

// Searches the live children of m_rows, so rows that rebuild() has detached are not found. Returns
// null when the current items have no such row.
MenuRowButton* MenuView::rowButton(MenuModel::RowId id) const
{
    for (MenuRowButton* button : m_rows->findChildren<MenuRowButton*>()) {
        if (button->row().id == id)
            return button;
    }
    return nullptr;
}

bool MenuView::headerShown() const
{
    // Asks for the header's own hidden flag; isVisible() would also be false whenever the window
    // around it is closed.
    return !m_header->isHidden();
}

void MenuView::rebuild()
{
    m_items = MenuModel::items(state());
    // The old rows go later: the row being chosen may be what asked for this rebuild.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        QWidget* widget = item->widget();
        widget->hide();
        // Detaching takes the old row out of reach of rowButton() at once, although its deletion
        // waits for the event loop.
        widget->setParent(nullptr);
        widget->deleteLater();
        // takeAt() hands over the layout item, which is separate from the widget and has to be
        // deleted here.
        delete item;
    }
    for (const MenuModel::Item& item : m_items) {
        if (!item) {
            m_rowsLayout->addWidget(divider(m_rows));
            continue;
        }
        auto* button = new MenuRowButton(*item, m_rows);
        // The click handler captures the id by value, because the item it comes from is replaced
        // by the next rebuild.
        const MenuModel::RowId id = item->id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { choose(id); });
        m_rowsLayout->addWidget(button);
    }
    refreshHeader();
}

// Runs on each tick and at the end of each rebuild. MenuModel decides whether there is a header;
// without one the timer stops, so an idle menu causes no wake-ups.
void MenuView::refreshHeader()
{
    const std::optional<MenuModel::Header> header
        = MenuModel::header(m_recorder.phase(), m_recorder.elapsed(ScreenRecorder::Instant::clock::now()));
    m_header->setHidden(!header);
    if (!header) {
        m_tick->stop();
        return;
    }
    m_dot->setPaused(header->paused);
    m_headerText->setText(header->text);
    // Starting an active timer would begin its interval again, so a rebuild leaves a running one
    // alone.
    if (!m_tick->isActive())
        m_tick->start();
}

void MenuView::choose(MenuModel::RowId id)
{
    // Checked against the rows as they are now: a context menu filled earlier may still offer a
    // row that has since gone or been disabled. The button is not used after this test, as the
    // action may trigger a rebuild.
    if (MenuRowButton* button = rowButton(id); !button || !button->isEnabled())
        return;
    emit dismissRequested();
    act(id);
}

// Only called from choose(), after the row was found enabled and dismissal was requested. The
// switch has no default, so compilers can warn when a new RowId is left out.
void MenuView::act(MenuModel::RowId id)
{
    using RowId = MenuModel::RowId;
    const EditorService& editor = EditorService::shared();
    switch (id) {
    case RowId::recordScreen:
        RecAction(RecAction::screen).run();
        break;
    case RowId::recordArea:
        RecAction(RecAction::area).run();
        break;
    case RowId::recordWindow:
        RecAction(RecAction::window).run();
        break;
    case RowId::editLast:
        // Needs both a last recording and an installed handler; otherwise the row does nothing.
        // decodeName() turns the path's bytes into a QString using the file system's encoding.
        if (m_recorder.last() && editor.open)
            editor.open(QFile::decodeName(m_recorder.last()->url.c_str()));
        break;
    case RowId::openRecording:
        if (editor.choose)
            editor.choose();
        break;
    case RowId::update:
    case RowId::checkForUpdates:
        m_updates.check();
        break;
    case RowId::about:
        showAbout();
        break;
    case RowId::settings:
        App::activate();
        SettingsView::open();
        break;
    case RowId::quit:
        App::terminate();
        break;
    }
}
