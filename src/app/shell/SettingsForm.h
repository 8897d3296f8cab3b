#pragma once

#include <QWidget>

class QFormLayout;
class QLabel;
class QVBoxLayout;

// A settings page laid out as a grouped form: sections, each with an optional header, labelled
// rows and an optional footer in the secondary text colour.
class SettingsForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    explicit SettingsForm(QWidget* parent = nullptr);

    // A new section; an empty header shows none.
    QFormLayout* addSection(const QString& header = {});
    // A footer under the last section.
    QLabel* addFooter(const QString& text);

    // A plain label for the left column (no mnemonic, no buddy: "&" stays as written).
    static QLabel* rowLabel(const QString& text, QWidget* parent);
    // Small text under a control, in red or in the secondary colour.
    static QLabel* caption(QWidget* parent, bool red);
    static void setSecondary(QLabel* label);

private:
    QVBoxLayout* m_layout;
};
