/*
 * Builds the General page once, in the constructor, and keeps its check boxes in step with two
 * states held elsewhere: the login item and the shared Updates object. A click goes out through
 * setLaunchAtLogin or a setter of Updates; values come back through readLoginStatus and
 * refreshUpdates, which block the boxes' signals so that a read does not turn into a write.
 * Updates announces its changes by signals. The login status is instead read at construction,
 * after a failed change and when the page is shown again after its window was hidden.
 */
#include "app/shell/GeneralSettings.h"

#include "app/shell/Maker.h"
#include "app/shell/SettingsForm.h"
#include "app/shell/Updates.h"
#include "platform/desktop/LoginItem.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace LoginItem = desktop::LoginItem;

GeneralSettings::GeneralSettings(Updates& updates, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_executable(QCoreApplication::applicationFilePath())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    layout->addWidget(form);

    QFormLayout* login = form->addSection();
    auto* loginColumn = new QWidget;
    auto* loginLayout = new QVBoxLayout(loginColumn);
    loginLayout->setContentsMargins(0, 0, 0, 0);
    loginLayout->setSpacing(2);
    m_launchAtLogin = new QCheckBox(QStringLiteral("Open at login"), loginColumn);
    m_loginErrorLabel = SettingsForm::caption(loginColumn, true);
    loginLayout->addWidget(m_launchAtLogin);
    loginLayout->addWidget(m_loginErrorLabel);
    login->addRow(loginColumn);

    QFormLayout* updatesSection = form->addSection(QStringLiteral("Updates"));
    m_automatic = new QCheckBox(QStringLiteral("Check for updates automatically"));
    m_beta = new QCheckBox(QStringLiteral("Get beta versions"));
    // Made without a parent: the layout it is added to hands it to the widget that layout is
    // installed on, which then owns it.
    m_version = SettingsForm::rowLabel(QStringLiteral("Version ") + Updates::currentVersion(), nullptr);
    m_checkNow = new QPushButton(QStringLiteral("Check Now"));
    updatesSection->addRow(m_automatic);
    updatesSection->addRow(m_beta);
    auto* checkRow = new QHBoxLayout;
    checkRow->addStretch();
    checkRow->addWidget(m_checkNow);
    updatesSection->addRow(m_version, checkRow);
    // Nothing is installed by the program: it names new releases and opens their page.
    form->addFooter(QStringLiteral("Updates come from ") + Maker::domain()
        + QStringLiteral(" and open in your browser. Quillcast sends nothing about you or this computer."));

    QFormLayout* maker = form->addSection();
    // Both arguments go into one arg() call, which fills the markers in a single pass. With two
    // chained calls, a percent sequence in the encoded address could be taken for a marker.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(Maker::homePage().toString(QUrl::FullyEncoded), Maker::domain()));
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QLabel* madeBy = SettingsForm::rowLabel(QStringLiteral("Quillcast is made by Brook & Lantern"), nullptr);
    madeBy->setWordWrap(false);
    maker->addRow(madeBy, link);

    connect(m_launchAtLogin, &QCheckBox::toggled, this, &GeneralSettings::setLaunchAtLogin);
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        m_updates.setAutomaticallyChecks(on);
        refreshUpdates();
    });
    connect(m_beta, &QCheckBox::toggled, this, [this](bool on) { m_updates.setBeta(on); });
    connect(m_checkNow, &QPushButton::clicked, &m_updates, &Updates::check);
    connect(&m_updates, &Updates::canCheckChanged, this, &GeneralSettings::refreshUpdates);
    connect(&m_updates, &Updates::automaticallyChecksChanged, this, &GeneralSettings::refreshUpdates);
    connect(&m_updates, &Updates::betaChanged, this, &GeneralSettings::refreshUpdates);
    readLoginStatus();
    refreshUpdates();
}

bool GeneralSettings::launchAtLogin() const
{
    return m_launchAtLogin->isChecked();
}

// On the first show the flag is still false, so the status read by the constructor stands.
void GeneralSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opening the window again builds the page anew: the status is read then and the last error
    // forgotten. Coming back from another tab keeps both.
    if (m_windowReopens) {
        m_windowReopens = false;
        setLoginError(std::nullopt);
        readLoginStatus();
    }
}

void GeneralSettings::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Switching tabs hides the page while its window stays visible, and so does not set the flag.
    // Hiding or closing the window clears the window's visible state before its children get their
    // hide events.
    if (!window()->isVisible())
        m_windowReopens = true;
}

// On success the check box is left alone, since the toggle that led here already shows the new
// state.
void GeneralSettings::setLaunchAtLogin(bool on)
{
    try {
        if (on)
            LoginItem::registerExecutable(m_executable);
        else
            LoginItem::unregister();
        // Reached only when the call above did not throw, so an earlier message disappears with
        // the first success.
        setLoginError(std::nullopt);
    } catch (const desktop::LoginItemError& error) {
        setLoginError(QString::fromStdString(error.what()));
        // The toggle shows the real state without counting as a new change by the user, so the
        // error stays in view.
        readLoginStatus();
    }
}

void GeneralSettings::readLoginStatus()
{
    // Without the blocker, setChecked would emit toggled and come back into setLaunchAtLogin.
    // After a failed registration, for example, the box going from on to off would call
    // unregister, and its success would wipe the message just set.
    const QSignalBlocker blocker(m_launchAtLogin);
    // A status other than enabled, whatever its reason, shows as an unchecked box.
    m_launchAtLogin->setChecked(LoginItem::status() == LoginItem::Status::enabled);
}

void GeneralSettings::refreshUpdates()
{
    // Re-read after every set: without an updater a set is ignored, and the toggle must say so.
    const QSignalBlocker automatic(m_automatic);
    const QSignalBlocker beta(m_beta);
    m_automatic->setChecked(m_updates.automaticallyChecks());
    m_beta->setChecked(m_updates.beta());
    m_checkNow->setEnabled(m_updates.canCheck());
}

void GeneralSettings::setLoginError(const std::optional<QString>& error)
{
    // The optional and the label change together, so loginError() matches what the page shows. A
    // hidden label takes no room in the column.
    m_loginError = error;
    m_loginErrorLabel->setText(error.value_or(QString()));
    m_loginErrorLabel->setVisible(error.has_value());
}
