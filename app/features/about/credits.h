#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace qn {

class Launcher;

// One library the program is built with, as the credits name it.
struct CreditedLibrary {
    // The name in the package registry: the row's key is "credit-" + name.
    QString name;
    // As shown.
    QString displayName;
    QString licence;
    // The shared objects of the library the program links (their names up to ".so");
    // empty for a library compiled in from its headers.
    QStringList linkedAs;
    // The distribution package whose copyright file holds the licence text.
    QString licencePackage;
};
// The credited libraries, in the order the credits list them.
const std::vector<CreditedLibrary> &creditedLibraries();
// The address of a library's page in the package registry.
QString creditLink(const CreditedLibrary &library);

// Runs a launcher step (open a link, show a folder); a refusal or a failure shows
// the error toast while the context is still there, and a failure is logged.
void launchOrToast(QWidget *context, const std::function<bool()> &launch, const QString &error,
                   const char *failureLog);
// Opens a link through the launcher; a refused launch shows the error toast
// "Couldn't open the link." while the context is still there.
void openExternalLink(QWidget *context, Launcher &launcher, const QString &link);
// The More section's links.
void openWebsiteLink(QWidget *context, Launcher &launcher);
void openCommunityLink(QWidget *context, Launcher &launcher);
void reportProblemMail(QWidget *context, Launcher &launcher);
void contactMail(QWidget *context, Launcher &launcher);

// The licence list over the window: the program's name and version, then every entry of
// the licence registry.
void openLicencePage(QWidget *context);

// A large dialog titled "Credits" around the credits, its Close button focused first.
void showCreditsDialog(QWidget *context, Launcher &launcher);

// The credits: the icon set, the fonts, the libraries and the licences button.
class CreditsView : public QWidget {
    Q_OBJECT
public:
    CreditsView(Launcher &launcher, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    void rebuild();
    Launcher &m_launcher;
};

} // namespace qn
