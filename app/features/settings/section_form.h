#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <typeinfo>

#include "app/features/settings/settings_section_id.h"
#include "core/log.h"
#include "core/state_container.h"

namespace qn {

// What the settings screen needs of a section's form, whatever its value type.
class SettingsForm {
public:
    virtual ~SettingsForm() = default;

    virtual bool hasDraft() const = 0;
    // A draft that differs from the saved value.
    virtual bool isDirty() const = 0;
    // The section's own test on the draft (the reminder needs a weekday).
    virtual bool canSaveDraft() const = 0;
    virtual SettingsSaveStatus status() const = 0;
    // Raised once per finished save.
    virtual int revision() const = 0;

    // Loads the value unless the form is saving or dirty.
    virtual QCoro::Task<> load() = 0;
    // Writes the draft through the section's apply; does nothing unless canUpdate().
    virtual QCoro::Task<> save() = 0;
    // The draft becomes the saved value again.
    virtual void discard() = 0;
    // Every published change of the form's state, queued.
    [[nodiscard]] virtual Subscription listenChanges(std::function<void()> onChange) = 0;
    // Drops everything that finishes after it.
    virtual void closeForm() = 0;

    // What the Update button asks.
    bool canUpdate() const {
        return isDirty() && status() != SettingsSaveStatus::saving && canSaveDraft();
    }
};

template <class V> struct SectionFormState {
    std::optional<V> saved;
    std::optional<V> draft;
    SettingsSaveStatus status = SettingsSaveStatus::ready;
    int revision = 0;

    bool isDirty() const { return draft.has_value() && draft != saved; }
    friend bool operator==(const SectionFormState &, const SectionFormState &) = default;
};

// One form section's saved value, draft and save status. Nothing is written
// until save(); a save locks the form against edits, discards, loads and a
// second save until it ends.
template <class V>
class SectionForm final : public SettingsForm, public StateContainer<SectionFormState<V>> {
public:
    using State = SectionFormState<V>;
    struct Operations {
        std::function<QCoro::Task<V>()> load;
        // Writes what changed from the saved value to the draft; throws on failure.
        std::function<QCoro::Task<>(V saved, V draft)> apply;
        // Empty: every draft can be saved.
        std::function<bool(const V &draft)> canSave = {};
    };

    explicit SectionForm(Operations operations)
        : StateContainer<State>(State{})
        , m_ops(std::move(operations)) {}
    ~SectionForm() override { *m_alive = false; }

    const State &formState() const { return this->state(); }

    bool hasDraft() const override { return this->state().draft.has_value(); }
    bool isDirty() const override { return this->state().isDirty(); }
    bool canSaveDraft() const override {
        const State &s = this->state();
        return s.draft && (!m_ops.canSave || m_ops.canSave(*s.draft));
    }
    SettingsSaveStatus status() const override { return this->state().status; }
    int revision() const override { return this->state().revision; }

    QCoro::Task<> load() override {
        if (this->state().status == SettingsSaveStatus::saving || isDirty() || !m_ops.load)
            co_return;
        const auto alive = m_alive;
        std::optional<V> value;
        try {
            value = co_await m_ops.load();
        } catch (const std::exception &e) {
            logError("configurações: falha ao ler uma seção: ", e);
            co_return;
        }
        if (!*alive || this->isClosed())
            co_return;
        State s = this->state();
        if (s.status == SettingsSaveStatus::saving || s.isDirty())
            co_return;
        s.saved = value;
        s.draft = value;
        s.status = SettingsSaveStatus::ready;
        this->emitState(std::move(s));
    }

    // Every control of the section edits through this.
    void edit(const std::function<V(V)> &change) {
        State s = this->state();
        if (!s.draft || s.status == SettingsSaveStatus::saving)
            return;
        s.draft = change(*s.draft);
        s.status = SettingsSaveStatus::ready;
        this->emitState(std::move(s));
    }

    void discard() override {
        State s = this->state();
        if (!s.saved || s.status == SettingsSaveStatus::saving)
            return;
        s.draft = s.saved;
        s.status = SettingsSaveStatus::ready;
        this->emitState(std::move(s));
    }

    QCoro::Task<> save() override {
        State s = this->state();
        if (!s.saved || !s.draft || !canUpdate())
            co_return;
        s.status = SettingsSaveStatus::saving;
        this->emitState(s);
        const auto alive = m_alive;
        bool ok = true;
        try {
            co_await m_ops.apply(*s.saved, *s.draft);
        } catch (const std::exception &e) {
            ok = false;
            logError("configurações: falha ao gravar uma seção: ", e);
        }
        // A save that ends after the dialog closed has still written its values.
        if (!*alive || this->isClosed())
            co_return;
        State done = this->state();
        if (ok)
            done.saved = s.draft;
        done.status = ok ? SettingsSaveStatus::saved : SettingsSaveStatus::failed;
        done.revision += 1;
        this->emitState(std::move(done));
    }

    Subscription listenChanges(std::function<void()> onChange) override {
        return this->listen([onChange = std::move(onChange)](const State &) { onChange(); });
    }
    void closeForm() override { this->close(); }

private:
    Operations m_ops;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The typed form behind a section's form; the caller knows the value type.
template <class V> SectionForm<V> &sectionFormAs(SettingsForm &form) {
    return dynamic_cast<SectionForm<V> &>(form);
}

} // namespace qn
