/*
 * Supplies the shared look of settings pages: a fixed-width column to which sections and footers
 * are appended in call order, and static helpers that make matching labels. Callers fill the
 * QFormLayout that addSection() returns.
 */
#include "app/shell/SettingsForm.h"

#include "app/panels/Tint.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

SettingsForm::SettingsForm(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(20, 16, 20, 16);
    m_layout->setSpacing(8);
    setFixedWidth(kWidth);
}

// The returned layout belongs to its group box, and the box to this form, so callers must not
// delete it.
QFormLayout* SettingsForm::addSection(const QString& header)
{
    auto* box = new QGroupBox(header, this);
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The extra gap goes only between a section and what precedes it, not above the first one.
    if (!m_layout->isEmpty())
        m_layout->addSpacing(8);
    m_layout->addWidget(box);
    return form;
}

QLabel* SettingsForm::addFooter(const QString& text)
{
    auto* footer = new QLabel(text, this);
    footer->setWordWrap(true);
    footer->setTextFormat(Qt::PlainText);
    setSecondary(footer);
    m_layout->addWidget(footer);
    return footer;
}

QLabel* SettingsForm::rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Starts empty and hidden: the caller sets the text and shows it when there is something to say.
QLabel* SettingsForm::caption(QWidget* parent, bool red)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    // A 10-point font becomes 8.5 points.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    Tint::apply(label, red ? Tint::Role::red : Tint::Role::secondary);
    label->hide();
    return label;
}

void SettingsForm::setSecondary(QLabel* label)
{
    Tint::apply(label, Tint::Role::secondary);
}
