#pragma once

class QWidget;

namespace qn {

class ServiceRegistry;

// Fills the registry in its fixed order; builds nothing.
void registerServices(ServiceRegistry &registry);
// The last step of registerServices: puts the journal's compactor and the keep-awake
// runner of the account's photos in place of their do-nothing defaults, the only
// registrations allowed to replace others.
void registerOverrides(ServiceRegistry &registry);

struct AccountScreenParts;
// What the account's screens act on, from the registry's account services.
AccountScreenParts accountScreenServices(ServiceRegistry &registry);

// What the lock's password prompt opens over: the focused widget when it stands in the
// program's texts (the lock screen, the settings), else the root, which holds them; a
// window that is not active yet (the prompt at start-up) has no focused widget, and the
// native window around the root has no texts.
QWidget *lockPromptContext(QWidget *focus, QWidget *root, QWidget *window);

class KeepAwakeService;
// A test run holds a keep-awake activity for its whole length ("Quillnest: build de
// prova"); started without waiting, its token is never ended.
void beginTestRunKeepAwake(KeepAwakeService &keepAwake);

} // namespace qn
