#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "app/editor/editor_state.h"

class QLabel;
class QVBoxLayout;

namespace qn {

class DtIconButton;

// The footer's status chips: a count on the left, the account note on the right.
class StatusChips : public QWidget {
    Q_OBJECT
public:
    explicit StatusChips(QWidget *parent = nullptr);
    void setInputs(std::optional<std::int64_t> entryCount,
                   std::optional<std::int64_t> filteredCount, bool signedIn);
    QString countText() const { return m_count; }
    bool countEmphasised() const { return m_emphasised; }
    QString accountText() const { return m_account; }
    // The two texts as drawn at the current width, cut only where they cannot both fit.
    std::pair<QString, QString> shownTexts() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *) override;

private:
    void retext();
    std::optional<std::int64_t> m_entryCount;
    std::optional<std::int64_t> m_filteredCount;
    bool m_signedIn = false;
    bool m_texted = false;
    QString m_count;
    bool m_emphasised = false;
    QString m_account;
};

// The pane toggles of a header: the sidebar toggle and the list toggle.
struct PaneToggles {
    bool showSidebarToggle = false;
    bool sidebarVisible = true;
    bool listShown = false;
    std::function<void()> toggleSidebar;
    std::function<void()> toggleList;
};

// A pane's header row: toggles, then a one-line title cut with an ellipsis.
class PaneHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    explicit PaneHeader(QWidget *parent = nullptr);
    void setInputs(const PaneToggles &toggles, bool withListToggle, const QString &title);
    DtIconButton *sidebarToggle() const { return m_sidebarToggle; }
    DtIconButton *listToggle() const { return m_listToggle; }
    QLabel *title() const { return m_title; }

private:
    DtIconButton *m_sidebarToggle;
    DtIconButton *m_listToggle;
    QLabel *m_title;
    PaneToggles m_toggles;
};

// The list pane: header with its title, the timeline or the calendar, the status chips.
class ListPaneFrame : public QWidget {
    Q_OBJECT
public:
    explicit ListPaneFrame(QWidget *parent = nullptr);
    PaneHeader *header() const { return m_header; }
    StatusChips *chips() const { return m_chips; }
    // Takes the body; the previous one is deleted.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVBoxLayout *m_column;
    PaneHeader *m_header;
    QWidget *m_body = nullptr;
    StatusChips *m_chips;
};

// The editor's pane: its header with the pane toggles above the editor page.
class EditorPane : public QWidget {
    Q_OBJECT
public:
    // The page is made on its first need (the pane shown, the editor asked for), so a
    // window that opens on the welcome makes it after its first frame.
    EditorPane(std::function<QWidget *(QWidget *parent)> makePage, QWidget *parent = nullptr);
    // None until made.
    QWidget *page() const { return m_page; }
    QWidget *ensurePage();
    PaneHeader *header() const { return m_header; }
    void focusEditor();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<QWidget *(QWidget *parent)> m_makePage;
    QWidget *m_page = nullptr;
    PaneHeader *m_header;
};

// An empty journal with nothing open: the journal's title, an invitation to write, the chips.
class WelcomePane : public QWidget {
    Q_OBJECT
public:
    WelcomePane(std::function<void()> write, std::function<void()> signIn,
                QWidget *parent = nullptr);
    PaneHeader *header() const { return m_header; }
    StatusChips *chips() const { return m_chips; }
    // Signed in, the invitation to sign in goes.
    void setSignInShown(bool shown);
    QWidget *signInButton() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *) override;

private:
    void retext();
    PaneHeader *m_header;
    StatusChips *m_chips;
    class QnIcon *m_icon;
    QLabel *m_title;
    QLabel *m_text;
    class DtButton *m_write;
    class DtButton *m_signIn = nullptr;
};

} // namespace qn
