#pragma once

#include "desktop_qn/dt_title_bar_area.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace qn {

// The 44 px window toolbar: leading views, the title taking the rest, the
// actions; the whole bar is a title bar area.
class DtToolbar : public QWidget {
    Q_OBJECT
public:
    DtToolbar(QWidget *title, const std::vector<QWidget *> &leading,
              const std::vector<QWidget *> &actions, QWidget *parent = nullptr,
              std::optional<DtWindowActions> windowActions = std::nullopt);
    DtTitleBarArea *titleBarArea() const { return m_area; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DtTitleBarArea *m_area;
};

struct DtMetaEntry {
    QString text;
    // Announced to assistive technology when it changes.
    bool live = false;
    friend bool operator==(const DtMetaEntry &, const DtMetaEntry &) = default;
};

// Entries separated by a middot, each one line with an ellipsis.
class DtMetaLine : public QWidget {
    Q_OBJECT
public:
    DtMetaLine(std::vector<DtMetaEntry> entries, Qt::Alignment alignment,
               QWidget *parent = nullptr);
    void setEntries(std::vector<DtMetaEntry> entries);
    const std::vector<DtMetaEntry> &entries() const { return m_entries; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The entry texts as drawn in the given width, elided where they must give way.
    QStringList drawnTexts(int width) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::vector<DtMetaEntry> m_entries;
    Qt::Alignment m_alignment;
};

// The status header: start entries taking the room, end entries at most 60 %.
class DtHeaderBar : public QWidget {
    Q_OBJECT
public:
    DtHeaderBar(std::vector<DtMetaEntry> startEntries, std::vector<DtMetaEntry> endEntries,
                QWidget *parent = nullptr);
    DtMetaLine *startLine() const { return m_start; }
    DtMetaLine *endLine() const { return m_end; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    DtMetaLine *m_start;
    DtMetaLine *m_end;
};

} // namespace qn
