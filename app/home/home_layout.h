#pragma once

#include <QDate>
#include <QObject>
#include <memory>
#include <optional>

#include "core/enum_names.h"

namespace qn {

class SettingsStore;
enum class HomeView;

QN_ENUM(HomeSection, calendar, timeline)
HomeSection homeSectionFor(HomeView view);

// A pending request to open a new, unsaved entry, on a day or on none.
struct NewEntryRequest {
    std::optional<QDate> day;
    friend bool operator==(const NewEntryRequest &, const NewEntryRequest &) = default;
};

// The home window's layout and selection. Every pane reads it and rebuilds on
// changed(); only the list's visibility and width, the open entry and the text
// scale are kept between runs.
class HomeLayout : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinListWidth = 300;
    static constexpr double kMaxListWidth = 440;
    static constexpr double kMinTextScale = 0.85;
    static constexpr double kMaxTextScale = 1.6;
    // The detail pane needs this much beside the list.
    static constexpr double kDetailMinWidth = 440;

    HomeLayout(std::unique_ptr<SettingsStore> settings, HomeSection section,
               QObject *parent = nullptr);
    ~HomeLayout() override;

    HomeSection section() const { return m_section; }
    std::optional<std::int64_t> openEntryId() const { return m_openEntryId; }
    std::optional<NewEntryRequest> newEntryRequest() const { return m_newEntryRequest; }
    int openRevision() const { return m_openRevision; }
    double editorTextScale() const { return m_editorTextScale; }
    bool listVisible() const { return m_listVisible; }
    double listWidth() const { return m_listWidth; }
    bool listPeek() const { return m_listPeek; }

    // Whether the list fits beside the detail pane in this content width.
    bool hasRoomForList(double contentWidth) const {
        return contentWidth >= m_listWidth + kDetailMinWidth;
    }
    // The list command's check mark: beside with room, else the peek.
    bool listShowing(double contentWidth) const {
        return m_listVisible && hasRoomForList(contentWidth) ? true : m_listPeek;
    }

    // Reads the four kept keys once; never fails.
    void loadHomeLayout();
    // Writes one key; a failure is logged and otherwise ignored.
    void saveHomeLayoutKey(const QString &key, const QString &value);

    void setSection(HomeSection section);
    void setListWidth(double width, bool persist = false);
    void openEntry(std::optional<std::int64_t> id);
    void requestNewEntry(std::optional<QDate> day);
    // The editor settled on an entry (or on none): the selection follows without a new
    // open request, so the open revision stays.
    void followEditor(std::optional<std::int64_t> id);
    void setEditorTextScale(double scale);
    // -1 smaller, +1 bigger, 0 actual size.
    void stepEditorTextScale(int direction);
    void toggleList(bool hasRoom);
    void closeListPeek();

signals:
    void changed();

private:
    std::unique_ptr<SettingsStore> m_settings;
    HomeSection m_section;
    std::optional<std::int64_t> m_openEntryId;
    std::optional<NewEntryRequest> m_newEntryRequest;
    int m_openRevision = 0;
    double m_editorTextScale = 1.0;
    bool m_listVisible = true;
    double m_listWidth = 340;
    bool m_listPeek = false;
};

// Clamped to 0.85..1.6; anything up to 0.851 is 0.85, the rest has two decimals.
double normalizeEditorTextScale(double scale);
// The next tenth up (+1) or down (-1) from the scale, before clamping.
double steppedEditorTextScale(double scale, int direction);

} // namespace qn
