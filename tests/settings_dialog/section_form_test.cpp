/*
 * Drives a SectionForm over a plain int through load, edit, save, discard and close, and compares
 * its state after the steps. The form's load and apply operations read and write IntForm's
 * `stored` field, and two flags make them throw. A Gate set before load() or save() is called
 * suspends that operation, so a test can act on the form halfway and then open the gate to let it
 * finish. The expected states list the saved value, the draft, the status and a count that rises
 * when a save finishes, failed or not.
 */
#include <QObject>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include "app/features/settings/section_form.h"
#include "core/log.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Holds an apply or a load until opened, so a test sees the form while it waits.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

struct Logs {
    QStringList lines;
    Logs() {
        setLogSink([this](const QString &l) { lines.append(l); });
    }
    // The sink captures `this`, so an empty one replaces it before `lines` is destroyed.
    ~Logs() { setLogSink({}); }
};

// A form over an int: the load gives `stored`, the apply writes the draft there
// unless told to fail; both can be held at a gate.
struct IntForm {
    int stored = 1;
    bool failApply = false;
    bool failLoad = false;
    Gate *applyGate = nullptr;
    Gate *loadGate = nullptr;
    std::vector<std::pair<int, int>> applies;
    // The operations capture `this`, so an IntForm must stay where it was built. The inner lambdas
    // capture nothing and take `self` as an argument, because a coroutine copies its arguments
    // into its frame but not the captures of its lambda.
    SectionForm<int> form{SectionForm<int>::Operations{
        .load = [this]() -> QCoro::Task<int> {
            return [](auto *self) -> QCoro::Task<int> {
                if (self->loadGate)
                    co_await qCoro(self->loadGate, &Gate::opened);
                if (self->failLoad)
                    throw std::runtime_error("no store");
                co_return self->stored;
            }(this);
        },
        .apply = [this](int saved, int draft) -> QCoro::Task<> {
            return [](auto *self, int saved, int draft) -> QCoro::Task<> {
                if (self->applyGate)
                    co_await qCoro(self->applyGate, &Gate::opened);
                // Recorded before the failure check, so a failed attempt is listed too, while
                // `stored` keeps its old value.
                self->applies.emplace_back(saved, draft);
                if (self->failApply)
                    throw std::runtime_error("disk full");
                self->stored = draft;
            }(this, std::move(saved), std::move(draft));
        },
        .canSave = [](const int &draft) { return draft >= 0; },
    }};
    const SectionFormState<int> &s() const { return form.formState(); }
    void edit(int v) {
        form.edit([v](int) { return v; });
    }
};

TEST(SectionForm, StartsEmptyAndLoads) {
    IntForm f;
    EXPECT_EQ(f.s(),
              (SectionFormState<int>{std::nullopt, std::nullopt, SettingsSaveStatus::ready, 0}));
    EXPECT_FALSE(f.form.hasDraft());
    EXPECT_FALSE(f.form.canUpdate());
    // Nothing to edit or discard before the load.
    f.edit(5);
    f.form.discard();
    EXPECT_FALSE(f.form.hasDraft());
    test::waitFor(f.form.load());
    EXPECT_EQ(f.s(), (SectionFormState<int>{1, 1, SettingsSaveStatus::ready, 0}));
    EXPECT_FALSE(f.form.isDirty());
}

TEST(SectionForm, EditSaveAndDiscard) {
    IntForm f;
    test::waitFor(f.form.load());
    f.edit(4);
    EXPECT_TRUE(f.form.isDirty());
    EXPECT_TRUE(f.form.canUpdate());
    f.form.discard();
    EXPECT_EQ(f.s().draft, 1);
    EXPECT_FALSE(f.form.canUpdate());
    // Back to the saved value by hand: not dirty either.
    f.edit(4);
    f.edit(1);
    EXPECT_FALSE(f.form.isDirty());

    f.edit(7);
    test::waitFor(f.form.save());
    // The apply gets the old saved value beside the draft: 1 from the load, 7 from the edit.
    EXPECT_EQ(f.applies, (std::vector<std::pair<int, int>>{{1, 7}}));
    EXPECT_EQ(f.s(), (SectionFormState<int>{7, 7, SettingsSaveStatus::saved, 1}));
    EXPECT_FALSE(f.form.canUpdate());
    // The next edit makes the status ready again.
    f.edit(8);
    EXPECT_EQ(f.s().status, SettingsSaveStatus::ready);
}

TEST(SectionForm, SavingLocksTheForm) {
    IntForm f;
    Gate gate;
    test::waitFor(f.form.load());
    f.edit(3);
    f.applyGate = &gate;
    // save() runs up to the gate at once, so the status reads saving right after the call. A
    // signal is not remembered, so the gate must open after the wait has begun.
    auto saving = f.form.save();
    EXPECT_EQ(f.s().status, SettingsSaveStatus::saving);
    EXPECT_FALSE(f.form.canUpdate());
    // While saving: no edit, no discard, no load and no second save.
    f.edit(9);
    f.form.discard();
    // A load let through here would bring in 42; the state below still has 1 and 3.
    f.stored = 42;
    test::waitFor(f.form.load());
    auto second = f.form.save();
    EXPECT_EQ(f.s(), (SectionFormState<int>{1, 3, SettingsSaveStatus::saving, 0}));
    gate.open();
    test::waitFor(std::move(saving));
    test::waitFor(std::move(second));
    EXPECT_EQ(f.applies.size(), 1u);
    EXPECT_EQ(f.s(), (SectionFormState<int>{3, 3, SettingsSaveStatus::saved, 1}));
}

TEST(SectionForm, FailedSaveKeepsTheDraftAndLogs) {
    Logs logs;
    IntForm f;
    test::waitFor(f.form.load());
    f.edit(6);
    f.failApply = true;
    test::waitFor(f.form.save());
    // The count goes to 1 although the save failed, and the saved 1 stays beside the draft 6, so
    // there is still something to update.
    EXPECT_EQ(f.s(), (SectionFormState<int>{1, 6, SettingsSaveStatus::failed, 1}));
    EXPECT_TRUE(f.form.canUpdate());
    EXPECT_EQ(logs.lines,
              QStringList{"configurações: falha ao gravar uma seção: std::runtime_error"});
    // Pressing again tries again.
    f.failApply = false;
    test::waitFor(f.form.save());
    EXPECT_EQ(f.s(), (SectionFormState<int>{6, 6, SettingsSaveStatus::saved, 2}));
}

TEST(SectionForm, CanSaveTestBlocksTheSave) {
    IntForm f;
    test::waitFor(f.form.load());
    f.edit(-1);
    // -1 differs from the saved 1, so the draft is dirty, but canSave refuses it and save() ends
    // without calling the apply.
    EXPECT_TRUE(f.form.isDirty());
    EXPECT_FALSE(f.form.canUpdate());
    test::waitFor(f.form.save());
    EXPECT_TRUE(f.applies.empty());
    EXPECT_EQ(f.s().status, SettingsSaveStatus::ready);
}

TEST(SectionForm, LoadKeepsADirtyDraftAndSurvivesFailures) {
    Logs logs;
    IntForm f;
    f.failLoad = true;
    test::waitFor(f.form.load());
    EXPECT_FALSE(f.form.hasDraft());
    EXPECT_EQ(logs.lines, QStringList{"configurações: falha ao ler uma seção: std::runtime_error"});
    f.failLoad = false;
    test::waitFor(f.form.load());
    f.edit(5);
    f.stored = 9;
    test::waitFor(f.form.load());
    // The store holds 9 by now, yet the saved value stays 1 along with the draft 5, so the discard
    // below goes back to 1.
    EXPECT_EQ(f.s(), (SectionFormState<int>{1, 5, SettingsSaveStatus::ready, 0}));
    // A load that finishes after the user started editing leaves the draft too.
    f.form.discard();
    Gate gate;
    f.loadGate = &gate;
    auto loading = f.form.load();
    // The form was clean when this load began and is dirty when it ends; the state at the end
    // decides.
    f.edit(2);
    gate.open();
    test::waitFor(std::move(loading));
    EXPECT_EQ(f.s(), (SectionFormState<int>{1, 2, SettingsSaveStatus::ready, 0}));
    // Not dirty: the load takes the stored value.
    f.loadGate = nullptr;
    f.form.discard();
    test::waitFor(f.form.load());
    EXPECT_EQ(f.s(), (SectionFormState<int>{9, 9, SettingsSaveStatus::ready, 0}));
}

TEST(SectionForm, ASaveEndingAfterCloseStillWritesButChangesNothing) {
    IntForm f;
    Gate gate;
    test::waitFor(f.form.load());
    f.edit(3);
    f.applyGate = &gate;
    auto saving = f.form.save();
    // The apply is held at the gate when the form closes. Opening it lets the write of 3 go
    // through, but the status stays at saving.
    f.form.closeForm();
    gate.open();
    test::waitFor(std::move(saving));
    EXPECT_EQ(f.stored, 3);
    EXPECT_EQ(f.s().status, SettingsSaveStatus::saving);
}

} // namespace
} // namespace qn

#include "section_form_test.moc"
