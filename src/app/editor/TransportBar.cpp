/*
 * Lays out the transport row and keeps it in step with the editor model through signals. Time and
 * edit changes renew the readout; export progress and error changes both lead to refreshProgress,
 * which alone decides whether the progress, the failure or neither shows. The constructor calls
 * both refreshes once, because the signals only tell of later changes.
 */
#include "app/editor/TransportBar.h"

#include "app/editor/EditorColors.h"
#include "app/editor/EditorModel.h"
#include "app/panels/SymbolIcon.h"
#include "app/panels/TextStyle.h"
#include "kit/Clock.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// QProgressBar counts in whole numbers, so the export's fraction is scaled to this range.
constexpr int kProgressSteps = 1000;

// The default action gives the button its icon, tooltip and enabled state and is triggered by a
// click, so no further connection is needed. Without a focus policy, a click leaves the keyboard
// focus where it was.
QToolButton* iconButton(QAction* action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize({18, 18});
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// m_bar and m_failureText are children of m_progress and m_failure, so those must be declared
// before them in the class. Hiding a container hides what is in it.
TransportBar::TransportBar(
    EditorModel& model, QAction* back, QAction* play, QAction* forward, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_readout(new QLabel(this))
    , m_progress(new QWidget(this))
    , m_bar(new QProgressBar(m_progress))
    , m_failure(new QWidget(this))
    , m_failureText(new QLabel(m_failure))
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(iconButton(back, this));
    row->addWidget(iconButton(play, this));
    row->addWidget(iconButton(forward, this));
    m_readout->setFont(TextStyle::monospacedDigits(TextStyle::body()));
    m_readout->setForegroundRole(EditorColors::kSecondaryRole);
    row->addWidget(m_readout);
    // Takes up the spare width, which keeps the progress and the failure at the right end.
    row->addStretch(1);

    auto* column = new QVBoxLayout(m_progress);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Exporting…"), m_progress);
    label->setFont(TextStyle::caption());
    column->addWidget(label);
    m_bar->setRange(0, kProgressSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);
    m_progress->setFixedWidth(kProgressWidth);
    row->addWidget(m_progress);

    auto* failureRow = new QHBoxLayout(m_failure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(4);
    auto* symbol = new QLabel(m_failure);
    symbol->setPixmap(SymbolIcon::warning(14, devicePixelRatioF()));
    failureRow->addWidget(symbol);
    m_failureText->setFont(TextStyle::caption());
    failureRow->addWidget(m_failureText, 1);
    m_failure->setMaximumWidth(kFailureWidth);
    row->addWidget(m_failure);
    // The same height whether or not the progress shows.
    setMinimumHeight(row->contentsMargins().top() + row->contentsMargins().bottom()
        + std::max(m_progress->sizeHint().height(), 28));

    connect(&model, &EditorModel::timeChanged, this, &TransportBar::refreshTime);
    connect(&model, &EditorModel::editChanged, this, &TransportBar::refreshTime);
    connect(&model, &EditorModel::exportProgressChanged, this, &TransportBar::refreshProgress);
    connect(&model, &EditorModel::errorChanged, this, &TransportBar::refreshProgress);
    refreshTime();
    refreshProgress();
}

QString TransportBar::readout(double time, double outputDuration)
{
    return QString::fromStdString(Clock::text(time)) + QStringLiteral(" / ")
        + QString::fromStdString(Clock::text(outputDuration));
}

void TransportBar::refreshTime()
{
    m_readout->setText(readout(m_model.time(), m_model.edit().outputDuration()));
}

void TransportBar::refreshProgress()
{
    const std::optional<double>& progress = m_model.exportProgress();
    m_progress->setVisible(progress.has_value());
    // A fraction of 0.4567 becomes step 456; values outside 0 to 1 stop at the ends of the bar.
    // Without a progress the bar keeps its last value, unseen.
    if (progress)
        m_bar->setValue(static_cast<int>(std::clamp(*progress, 0.0, 1.0) * kProgressSteps));
    const std::optional<QString>& error = m_model.error();
    // A running export hides an earlier failure even while the model still holds the error. When
    // the error is cleared, the old text stays in the label but the box is hidden.
    m_failure->setVisible(m_showsFailure && error && !progress);
    if (error) {
        // Leaves 340 for the text; the 20 covers the symbol's 14 and the spacing of 4. The message
        // is cut with an ellipsis to fit, and the tooltip keeps it whole.
        const int room = kFailureWidth - 20;
        m_failureText->setText(m_failureText->fontMetrics().elidedText(*error, Qt::ElideRight, room));
        m_failure->setToolTip(*error);
    }
}

// Refreshes at once, so a failure that arrived while this was off appears without waiting for the
// next signal.
void TransportBar::setShowsFailure(bool shows)
{
    m_showsFailure = shows;
    refreshProgress();
}
