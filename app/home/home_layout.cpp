/*
 * Holds the home window's layout and writes most of it to the settings: list width and visibility,
 * the open entry and the text scale, but not the section. Storage failures are only logged, and
 * the value in memory stays. An open entry id and a new entry request exclude each other.
 * m_openRevision rises when an entry is opened or requested here, and not when the layout follows
 * the editor.
 */
#include "app/home/home_layout.h"

#include <cmath>

#include "app/settings/app_enums.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "core/log.h"

namespace qn {

namespace k = settings_keys;

HomeSection homeSectionFor(HomeView view) {
    return view == HomeView::timeline ? HomeSection::timeline : HomeSection::calendar;
}

double normalizeEditorTextScale(double scale) {
    const double x = std::clamp(scale, HomeLayout::kMinTextScale, HomeLayout::kMaxTextScale);
    if (x <= 0.851)
        return HomeLayout::kMinTextScale;
    return std::round(x * 100.0) / 100.0;
}

// Moves to the next multiple of ten percent, counted in whole numbers: 93 goes up to 100 or down
// to 90, and 100 goes to 110 or 90. The result may pass the limits; setEditorTextScale clamps it.
double steppedEditorTextScale(double scale, int direction) {
    const int p = static_cast<int>(std::lround(scale * 100.0));
    const int next = direction > 0 ? (p / 10) * 10 + 10 : ((p + 9) / 10) * 10 - 10;
    return next / 100.0;
}

HomeLayout::HomeLayout(std::unique_ptr<SettingsStore> settings, HomeSection section,
                       QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_section(section) {}

HomeLayout::~HomeLayout() = default;

void HomeLayout::loadHomeLayout() {
    try {
        // All four are read before a field changes, so a read that throws leaves the layout as it
        // was.
        const auto visible = m_settings->readSetting(QString(k::desktopListVisible));
        const auto width = m_settings->readSetting(QString(k::desktopListWidth));
        const auto open = m_settings->readSetting(QString(k::desktopOpenEntry));
        const auto scale = m_settings->readSetting(QString(k::desktopEditorTextScale));
        m_listVisible = visible != QStringLiteral("false");
        bool ok = false;
        if (width) {
            const double w = width->trimmed().toDouble(&ok);
            if (ok && std::isfinite(w))
                m_listWidth = std::clamp(w, kMinListWidth, kMaxListWidth);
        }
        if (scale) {
            const double s = scale->trimmed().toDouble(&ok);
            if (ok && std::isfinite(s))
                m_editorTextScale = normalizeEditorTextScale(s);
        }
        if (open) {
            const qlonglong id = open->trimmed().toLongLong(&ok);
            // What the user opened meanwhile wins over what was kept.
            if (ok && !m_openEntryId && !m_newEntryRequest) {
                m_openEntryId = id;
                ++m_openRevision;
            }
        }
    } catch (const std::exception &e) {
        logError("janela: falha ao ler o leiaute da lista: ", e);
    }
    emit changed();
}

void HomeLayout::saveHomeLayoutKey(const QString &key, const QString &value) {
    try {
        m_settings->writeLocalSetting(key, value);
    } catch (const std::exception &e) {
        logError("janela: falha ao gravar o leiaute da lista: ", e);
    }
}

void HomeLayout::setSection(HomeSection section) {
    if (section == m_section)
        return;
    m_section = section;
    emit changed();
}

void HomeLayout::setListWidth(double width, bool persist) {
    const double w = std::clamp(width, kMinListWidth, kMaxListWidth);
    if (w != m_listWidth) {
        m_listWidth = w;
        emit changed();
    }
    // Runs even when the width did not change, so a last call with persist set still stores what
    // earlier calls without it left.
    if (persist)
        saveHomeLayoutKey(QString(k::desktopListWidth), QString::number(std::lround(m_listWidth)));
}

void HomeLayout::openEntry(std::optional<std::int64_t> id) {
    // Closed first, so opening the entry already shown still reports the closed peek, without
    // raising the revision or writing the setting.
    const bool peekWasOpen = std::exchange(m_listPeek, false);
    if (id != m_openEntryId || m_newEntryRequest) {
        m_openEntryId = id;
        m_newEntryRequest.reset();
        ++m_openRevision;
        emit changed();
        saveHomeLayoutKey(QString(k::desktopOpenEntry), id ? QString::number(*id) : QString());
    } else if (peekWasOpen) {
        emit changed();
    }
}

// Leaves the peek and the revision alone: a new entry that gets id 42 swaps the request for the id
// without counting as another opening.
void HomeLayout::followEditor(std::optional<std::int64_t> id) {
    if (id == m_openEntryId && !m_newEntryRequest)
        return;
    m_openEntryId = id;
    m_newEntryRequest.reset();
    emit changed();
    saveHomeLayoutKey(QString(k::desktopOpenEntry), id ? QString::number(*id) : QString());
}

void HomeLayout::requestNewEntry(std::optional<QDate> day) {
    m_listPeek = false;
    m_openEntryId.reset();
    m_newEntryRequest = NewEntryRequest{day};
    // Raised with no equality check, so asking twice for the same day counts as two requests.
    ++m_openRevision;
    emit changed();
    saveHomeLayoutKey(QString(k::desktopOpenEntry), QString());
}

void HomeLayout::setEditorTextScale(double scale) {
    // Compared after normalizing, so a step beyond a limit already reached emits and writes
    // nothing.
    const double y = normalizeEditorTextScale(scale);
    if (y == m_editorTextScale)
        return;
    m_editorTextScale = y;
    emit changed();
    saveHomeLayoutKey(QString(k::desktopEditorTextScale), QString::number(y, 'f', 2));
}

void HomeLayout::stepEditorTextScale(int direction) {
    if (direction == 0)
        setEditorTextScale(1.0);
    else
        setEditorTextScale(steppedEditorTextScale(m_editorTextScale, direction));
}

void HomeLayout::toggleList(bool hasRoom) {
    // With room the toggle changes the stored visibility; without it only the temporary peek
    // turns, and nothing is written.
    if (hasRoom) {
        m_listPeek = false;
        m_listVisible = !m_listVisible;
        emit changed();
        saveHomeLayoutKey(QString(k::desktopListVisible),
                          setting_values::encodeBool(m_listVisible));
    } else {
        m_listPeek = !m_listPeek;
        emit changed();
    }
}

void HomeLayout::closeListPeek() {
    if (!m_listPeek)
        return;
    m_listPeek = false;
    emit changed();
}

} // namespace qn
