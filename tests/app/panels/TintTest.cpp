/*
 * Contrast is pinned down first with colour pairs whose ratio is known, because the later tests
 * use it as their yardstick. Each role's colour must then reach 4.5 : 1 on the window colour of a
 * light and a dark palette. Last, labels tinted under one application palette must take the
 * colours of the next one as soon as its change events are served.
 */
#include "app/panels/Tint.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QPalette withWindow(const QColor& window, const QColor& text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

// Only the window colour and its text are set; the other roles keep the default palette's values.
const QPalette kLight = withWindow(QColor(0xef, 0xef, 0xef), Qt::black);
const QPalette kDark = withWindow(QColor(0x2b, 0x2b, 0x2d), QColor(0xe8, 0xe8, 0xea));

} // namespace

TEST(Tint, ContrastIsTheRatioOfRelativeLuminances)
{
    // Black and white give (1 + 0.05) / (0 + 0.05) = 21, the largest ratio there is. The swapped
    // pair shows that the order of the arguments does not matter.
    EXPECT_NEAR(Tint::contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Tint::contrast(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(Tint::contrast(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 1e-9);
    // The grey that reads at just 4.5 : 1 on white.
    EXPECT_NEAR(Tint::contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

TEST(Tint, EveryRoleReadsOnTheWindowOfEitherPalette)
{
    for (const Tint::Role role : {Tint::Role::secondary, Tint::Role::green, Tint::Role::red}) {
        for (const QPalette& palette : {kLight, kDark}) {
            const QColor color = Tint::color(role, palette);
            EXPECT_GE(Tint::contrast(color, palette.color(QPalette::Window)), 4.5)
                << static_cast<int>(role) << " on " << palette.color(QPalette::Window).name().toStdString();
        }
    }
}

TEST(Tint, ATintedLabelFollowsThePaletteInForceAfterItWasMade)
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(kDark);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Needed for every recording."));
    // Tinted before the layout gives the label its parent, while the second label is tinted after
    // it, so both orders are covered.
    Tint::apply(label, Tint::Role::secondary);
    layout->addWidget(label);
    auto* later = new QLabel(QStringLiteral("Off"));
    layout->addWidget(later);
    Tint::apply(later, Tint::Role::green);
    Tint::apply(later, Tint::Role::red); // a second role replaces the first
    window.show();

    // The labels were made under the dark palette, so the first round is already a change, and the
    // last one shows that a tint can turn back.
    for (const QPalette& palette : {kLight, kDark, kLight}) {
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        const QColor window = label->palette().color(QPalette::Window);
        EXPECT_EQ(window, palette.color(QPalette::Window));
        EXPECT_EQ(
            label->palette().color(label->foregroundRole()), Tint::color(Tint::Role::secondary, palette));
        EXPECT_EQ(later->palette().color(later->foregroundRole()), Tint::color(Tint::Role::red, palette));
        EXPECT_GE(Tint::contrast(label->palette().color(label->foregroundRole()), window), 4.5);
    }
    QApplication::setPalette(before);
}
