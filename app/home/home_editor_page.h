#pragma once

#include <QWidget>
#include <functional>

namespace qn {

class EntryEditorController;
class ServiceRegistry;

// The editor's page for the detail pane, built from the application's registrations:
// the page with its choosers, menus, photo actions and the photo viewer over the window.
std::function<QWidget *(EntryEditorController &, QWidget *parent)>
editorPageFromRegistry(ServiceRegistry &registry, std::function<bool()> weekStartsOnMonday,
                       std::function<bool()> use24Hour);

} // namespace qn
