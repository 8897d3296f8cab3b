/*
 * Builds the side bar once, then only refills it from the model. Handlers pass the user's choices
 * to the model, and the model's change signals all lead to refresh(), which rewrites the labels,
 * row visibility and control values together. refresh() blocks the signals of the controls it
 * sets, so that showing a value is not taken for input. Volume is the one setting with two ways
 * in: a held slider writes through the live drag, any other move is an edit of its own.
 */
#include "app/editor/EditorInspector.h"

#include "app/editor/EditorColors.h"
#include "app/panels/PanelButton.h"
#include "app/panels/SymbolIcon.h"
#include "app/panels/TextStyle.h"
#include "kit/Clock.h"

#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The progress bar counts in whole numbers, so a fraction is shown in thousandths: 0.256 is step
// 256.
constexpr int kProgressSteps = 1000;

QLabel* valueLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // A role rather than a fixed colour, so the label follows a palette change by itself.
    label->setForegroundRole(EditorColors::kSecondaryRole);
    return label;
}

} // namespace

// Sections appear in the order they are added here. Each control has to exist before refresh()
// runs at the end, since refresh() touches them all without a null check.
EditorInspector::EditorInspector(EditorModel& model, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
{
    setFixedWidth(kWidth);
    setFrameShape(QFrame::NoFrame);
    // The content takes the width of the view, so with the horizontal bar off it can only scroll
    // up and down.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // Reused by the sections whose rows stay visible. Clip, Crop and Export keep their forms in
    // members because refresh() shows and hides rows in them.
    QFormLayout* form = nullptr;
    column->addWidget(section(QStringLiteral("Movie"), form));
    m_length = valueLabel(QStringLiteral("length"), content);
    m_clips = valueLabel(QStringLiteral("clips"), content);
    m_size = valueLabel(QStringLiteral("size"), content);
    form->addRow(QStringLiteral("Length"), m_length);
    form->addRow(QStringLiteral("Clips"), m_clips);
    form->addRow(QStringLiteral("Size"), m_size);

    column->addWidget(section(QStringLiteral("Clip"), m_clipForm));
    m_from = valueLabel(QStringLiteral("from"), content);
    m_to = valueLabel(QStringLiteral("to"), content);
    m_deleteClip = new PanelButton(QStringLiteral("Delete Clip"), QStringLiteral("trash"),
        PanelButtonStyle::red(), PanelButton::Display::titleAndIcon, content);
    m_deleteClip->setObjectName(QStringLiteral("deleteClip"));
    connect(m_deleteClip, &QAbstractButton::clicked, this, [this] { m_model.deleteClip(); });
    m_hint = secondaryText(
        QStringLiteral("Click a clip in the timeline. Split with Ctrl+B, drag a clip’s edges to trim."),
        content);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_clipForm->addRow(QStringLiteral("From"), m_from);
    m_clipForm->addRow(QStringLiteral("To"), m_to);
    m_clipForm->addRow(m_deleteClip);
    m_clipForm->addRow(m_hint);

    column->addWidget(section(QStringLiteral("Speed"), form));
    m_speed = new QComboBox(content);
    m_speed->setObjectName(QStringLiteral("speed"));
    // Items follow the order of EditDecision::speeds. The handler below and refresh() both use the
    // position in that array as the item's index, so neither list may be sorted or filtered alone.
    for (const double speed : EditDecision::speeds)
        m_speed->addItem(speedText(speed), speed);
    // activated comes only from the user's choice, not from setCurrentIndex(), so refresh() cannot
    // set the speed through it.
    connect(m_speed, &QComboBox::activated, this, [this](int index) {
        const double speed = EditDecision::speeds.at(static_cast<std::size_t>(index));
        m_model.change([speed](EditDecision& edit) { edit.setSpeed(speed); });
    });
    form->addRow(QStringLiteral("Speed"), m_speed);

    column->addWidget(section(QStringLiteral("Crop"), m_cropForm));
    m_crop = new QCheckBox(QStringLiteral("Crop"), content);
    m_crop->setObjectName(QStringLiteral("crop"));
    // clicked is not sent by setChecked(), unlike toggled, so showing the model's state does not
    // switch crop mode.
    connect(m_crop, &QCheckBox::clicked, this, [this](bool on) { m_model.setCropping(on); });
    m_cropForm->addRow(m_crop);
    auto* aspects = new QHBoxLayout;
    aspects->setSpacing(4);
    for (const Aspect& aspect : kAspects) {
        auto* button = new QToolButton(content);
        button->setText(QString::fromUtf8(aspect.label));
        button->setObjectName(QStringLiteral("aspect ") + button->text());
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFont(TextStyle::caption());
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The reference may be kept in the handler because kAspects is static and outlives each
        // button.
        connect(button, &QAbstractButton::clicked, this, [this, &aspect] { pressAspect(aspect); });
        aspects->addWidget(button);
    }
    m_cropForm->addRow(aspects);
    m_removeCrop = new PanelButton(QStringLiteral("Remove Crop"), QStringLiteral("xmark"),
        PanelButtonStyle {}, PanelButton::Display::titleAndIcon, content);
    m_removeCrop->setObjectName(QStringLiteral("removeCrop"));
    // Crop mode ends with the crop.
    connect(m_removeCrop, &QAbstractButton::clicked, this,
        [this] { m_model.change([](EditDecision& edit) { edit.setCrop(std::nullopt); }); });
    m_cropForm->addRow(m_removeCrop);

    // Asked once: the number of audio rows stays as it is now. Without sound both audio vectors
    // stay empty and the audio loop in refresh() does nothing.
    if (m_model.audioTracks() > 0)
        buildAudio(content);

    column->addWidget(section(QStringLiteral("Export"), m_exportForm));
    m_format = new QComboBox(content);
    m_format->setObjectName(QStringLiteral("format"));
    // refresh() picks item 1 for GIF and item 0 for anything else, so kFormats has to list the
    // movie first and the GIF second.
    for (const EditorModel::ExportFormat format : EditorModel::kFormats)
        m_format->addItem(formatLabel(format));
    connect(m_format, &QComboBox::activated, this,
        [this](int index) { m_model.setFormat(EditorModel::kFormats.at(static_cast<std::size_t>(index))); });
    m_exportForm->addRow(QStringLiteral("Format"), m_format);
    m_export = new PanelButton(QStringLiteral("Export…"), QStringLiteral("arrow.down.document"),
        PanelButtonStyle::accented(), PanelButton::Display::titleAndIcon, content);
    m_export->setObjectName(QStringLiteral("export"));
    connect(m_export, &QAbstractButton::clicked, this, [this] { m_model.exportEdit(); });
    m_exportForm->addRow(m_export);
    m_progress = new QProgressBar(content);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, kProgressSteps);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_exportForm->addRow(m_progress);
    // Symbol and text share one widget, so hiding a single form row hides both.
    m_error = new QWidget(content);
    auto* errorRow = new QHBoxLayout(m_error);
    errorRow->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new QLabel(m_error);
    symbol->setPixmap(SymbolIcon::warning(14, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignTop);
    errorRow->addWidget(symbol);
    m_errorText = new QLabel(m_error);
    m_errorText->setObjectName(QStringLiteral("error"));
    m_errorText->setWordWrap(true);
    errorRow->addWidget(m_errorText, 1);
    m_exportForm->addRow(m_error);
    m_note = secondaryText(QString(), content);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setFont(TextStyle::caption());
    column->addWidget(m_note);
    column->addStretch(1);
    // The scroll area takes ownership of the content here, and with it of the controls made as its
    // children.
    setWidget(content);

    // The list works because the six signals share one type. Any of them refreshes the whole bar,
    // so a handler need not know which parts its change affects.
    for (const auto signal :
        {&EditorModel::editChanged, &EditorModel::selectionChanged, &EditorModel::croppingChanged,
            &EditorModel::formatChanged, &EditorModel::exportProgressChanged, &EditorModel::errorChanged})
        connect(&model, signal, this, &EditorInspector::refresh);
    refresh();
}

// Hands back the box and, through `form`, the layout for its rows. The box has no parent until the
// caller adds it to the column.
QGroupBox* EditorInspector::section(const QString& title, QFormLayout*& form)
{
    auto* box = new QGroupBox(title);
    form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setContentsMargins(10, 8, 10, 10);
    return box;
}

// Adds one row per track. It has to be called between the Crop and Export sections, since it
// appends to the column at that moment.
void EditorInspector::buildAudio(QWidget* content)
{
    QFormLayout* form = nullptr;
    // The cast relies on the constructor having given `content` a QVBoxLayout before this call.
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    column->addWidget(section(QStringLiteral("Audio"), form));
    const int tracks = m_model.audioTracks();
    for (int track = 0; track < tracks; ++track) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* mute = new QToolButton(content);
        mute->setObjectName(QStringLiteral("mute %1").arg(track));
        mute->setAutoRaise(true);
        mute->setToolButtonStyle(Qt::ToolButtonIconOnly);
        mute->setFocusPolicy(Qt::NoFocus);
        connect(mute, &QAbstractButton::clicked, this, [this, track] {
            // Unmuting goes to gain 1, not back to the earlier level: a track at 0.5 goes to 0 and
            // then to 1. Undo brings 0.5 back.
            m_model.change(
                [track](EditDecision& edit) { edit.setVolume(track, edit.volume(track) == 0 ? 1 : 0); });
        });
        auto* slider = new QSlider(Qt::Horizontal, content);
        slider->setObjectName(QStringLiteral("volume %1").arg(track));
        // From 0 to 2 × 1000 = 2000 steps, with unchanged volume in the middle at 1000.
        slider->setRange(0, static_cast<int>(kMaximumVolume * kVolumeSteps));
        slider->setMinimumWidth(100);
        connect(
            slider, &QSlider::valueChanged, this, [this, track](int value) { volumeMoved(track, value); });
        connect(slider, &QSlider::sliderPressed, this, [this] {
            m_volumeCut = false;
            m_volumeDrag.end(); // one whose release went astray
        });
        connect(slider, &QSlider::sliderReleased, this, [this] {
            m_volumeCut = false;
            m_volumeDrag.end();
        });
        m_volumeDrag.watch(*slider);
        row->addWidget(mute);
        row->addWidget(slider, 1);
        form->addRow(trackName(track, tracks), row);
        // Both vectors grow together, so a track's number is its index in each; volumeMoved() and
        // refresh() rely on it.
        m_mutes.push_back(mute);
        m_volumes.push_back(slider);
    }
}

void EditorInspector::volumeMoved(int track, int value)
{
    // Step 1500 is gain 1.5, and step 0 is exactly 0, the value that counts as muted.
    const double gain = static_cast<double>(value) / kVolumeSteps;
    if (!m_volumes[static_cast<std::size_t>(track)]->isSliderDown()) {
        // Wheel, keys and clicks on the groove: each step is an edit of its own.
        m_model.change([track, gain](EditDecision& edit) { edit.setVolume(track, gain); });
        return;
    }
    // Another edit ended this drag while the slider is still held. Further moves are dropped, or
    // they would write over that edit; the next press or release clears the flag.
    if (m_volumeCut)
        return;
    EditDecision next = m_volumeDrag.start();
    next.setVolume(track, gain);
    m_volumeDrag.move(next);
}

// Pressing 16:9 with no crop and crop mode off makes two undo steps: setCropping() first adds a
// crop of the whole frame, then the change below narrows it. Free makes only the first, as its
// crop is already the whole frame.
void EditorInspector::pressAspect(const Aspect& aspect)
{
    if (!m_model.cropping())
        m_model.setCropping(true);
    // The ratio is applied to the picture as it is seen, after rotation. A crop is in fractions of
    // the picture, so (0, 0, 1, 1) is all of it.
    const Rect crop
        = aspect.ratio ? EditDecision::centeredCrop(*aspect.ratio, m_model.pictureSize()) : Rect(0, 0, 1, 1);
    m_model.change([crop](EditDecision& edit) { edit.setCrop(crop); });
}

// Without a crop the size is shown as given. With one, the same cropPixels() that turns fractions
// into pixels decides the numbers.
QString EditorInspector::outputSize(const EditDecision& edit, PixelSize video)
{
    std::int64_t width = video.width;
    std::int64_t height = video.height;
    if (edit.crop()) {
        const PixelRect pixels = EditDecision::cropPixels(*edit.crop(), video);
        width = pixels.width;
        height = pixels.height;
    }
    return QString::number(width) + QStringLiteral(" × ") + QString::number(height);
}

QString EditorInspector::speedText(double speed)
{
    // Whole speeds are written without decimals, so 2.0 gives 2×. Others use the user's locale, so
    // 1.25 may read 1,25×.
    const double whole = std::round(speed);
    const QString number
        = speed == whole ? QString::number(static_cast<long long>(whole)) : QLocale().toString(speed);
    return number + QStringLiteral("×");
}

// Names go by position: of exactly two tracks the first is the system's sound and the second the
// microphone. With three or more they are numbered from 1, so track 0 is Track 1.
QString EditorInspector::trackName(int track, int tracks)
{
    if (tracks == 2)
        return track == 0 ? QStringLiteral("System audio") : QStringLiteral("Microphone");
    if (tracks == 1)
        return QStringLiteral("Audio");
    return QStringLiteral("Track %1").arg(track + 1);
}

QString EditorInspector::exportNote(EditorModel::ExportFormat format, const EditDecision& edit)
{
    // GIF comes first because its note holds whatever the edit is. The numbers in the text repeat
    // the GIF limits in EditRendererExport.cpp and have to change with them.
    if (format == EditorModel::ExportFormat::gif)
        return QStringLiteral("10 fps, up to 640 pixels, the first 30 seconds. Saved next to the recording.");
    if (edit.isPassthrough())
        return QStringLiteral("Copies the video without encoding again. Saved next to the recording.");
    return QStringLiteral("Encodes again for speed, crop, or volume. Saved next to the recording.");
}

QString EditorInspector::formatLabel(EditorModel::ExportFormat format)
{
    return format == EditorModel::ExportFormat::gif ? QStringLiteral("Animated GIF")
                                                    : QStringLiteral("MP4 Movie");
}

// Safe to call at any time after construction, as it reads only the model. It runs often, for each
// live move of a drag and each step of an export, so it should stay cheap.
void EditorInspector::refresh()
{
    const EditDecision& edit = m_model.edit();
    m_length->setText(QString::fromStdString(Clock::text(edit.outputDuration())));
    m_clips->setText(QString::number(edit.clips().size()));
    m_size->setText(outputSize(edit, m_model.pictureSize()));

    const std::optional<Clip> clip = m_model.selectedClip();
    m_clipForm->setRowVisible(m_from, clip.has_value());
    m_clipForm->setRowVisible(m_to, clip.has_value());
    m_clipForm->setRowVisible(m_deleteClip, clip.has_value());
    // The hint takes the place of the three clip rows, so exactly one of the two is on show.
    m_clipForm->setRowVisible(m_hint, !clip);
    if (clip) {
        m_from->setText(QString::fromStdString(Clock::text(clip->start)));
        m_to->setText(QString::fromStdString(Clock::text(clip->end)));
    }
    // The last clip cannot be deleted, so the button needs at least two.
    m_deleteClip->setEnabled(edit.clips().size() >= 2);

    {
        const QSignalBlocker blocker(m_speed);
        // An exact comparison is enough for speeds picked from this same list. A speed outside it
        // selects -1, which leaves the box blank.
        const auto found = std::find(EditDecision::speeds.begin(), EditDecision::speeds.end(), edit.speed());
        m_speed->setCurrentIndex(found == EditDecision::speeds.end()
                ? -1
                : static_cast<int>(found - EditDecision::speeds.begin()));
    }
    {
        const QSignalBlocker blocker(m_crop);
        m_crop->setChecked(m_model.cropping());
    }
    m_cropForm->setRowVisible(m_removeCrop, edit.crop().has_value());

    for (std::size_t track = 0; track < m_volumes.size(); ++track) {
        const double gain = edit.volume(static_cast<int>(track));
        const bool muted = gain == 0;
        QToolButton* mute = m_mutes[track];
        const QString title = muted ? QStringLiteral("Unmute") : QStringLiteral("Mute");
        // Text starts empty, so the first pass fills the button in. After that the icon is made
        // again only when the track's muted state turns.
        if (mute->text() != title) {
            mute->setText(title);
            mute->setToolTip(title);
            mute->setAccessibleName(title);
            mute->setIcon(SymbolIcon::make(
                muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill")));
        }
        // Needed here: setValue() sends valueChanged, and volumeMoved() would write the rounded
        // value back as a new edit. A gain of 0.3333 shows as step 333 and would become 0.333.
        const QSignalBlocker blocker(m_volumes[track]);
        // Clamped before scaling, so a gain above the maximum rests at the slider's end: 2.5 shows
        // as 2000.
        m_volumes[track]->setValue(
            static_cast<int>(std::lround(std::clamp(gain, 0.0, kMaximumVolume) * kVolumeSteps)));
    }

    {
        const QSignalBlocker blocker(m_format);
        m_format->setCurrentIndex(m_model.format() == EditorModel::ExportFormat::gif ? 1 : 0);
    }
    const std::optional<double>& progress = m_model.exportProgress();
    // A progress value is present only during an export, so its absence is what allows the next
    // one.
    m_export->setEnabled(!progress);
    m_exportForm->setRowVisible(m_progress, progress.has_value());
    // The clamp keeps a fraction slightly over 1 within the bar's range: 1.02 shows as 1000.
    if (progress)
        m_progress->setValue(static_cast<int>(std::clamp(*progress, 0.0, 1.0) * kProgressSteps));
    const std::optional<QString>& error = m_model.error();
    m_exportForm->setRowVisible(m_error, error.has_value());
    if (error)
        m_errorText->setText(*error);
    // Depends on both format and edit, so it is set anew on each pass.
    m_note->setText(exportNote(m_model.format(), edit));
}
