/*
 * Checks the typed property value, the keyed set that holds such values, and the listener
 * interface that receives the set by reference. A value carries a type and one member for each
 * kind, and only the member named by the type takes part in reading and comparing. The set tests
 * build on that: a key can be present with an invalid value, and a merge overwrites entries but
 * removes none. The listener tests then change a set from inside a callback and look for the
 * change in the caller's object.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "nox/NoxVoIPLib.h"

namespace {

using nox::RadioProperties;
using nox::RadioProperty;
using nox::RadioPropertyValue;

// Builds a set through setValue, so a key listed twice ends up with its last value. Plain true or
// "abc" works in the lists because values convert implicitly.
RadioProperties makeSet(std::initializer_list<std::pair<RadioProperty, RadioPropertyValue>> entries) {
    RadioProperties set;
    for (const auto& [key, value] : entries) {
        set.setValue(key, value);
    }
    return set;
}

// The length is given explicitly, since the constructor from a plain literal would stop at the
// zero byte and keep only FF.
const std::string BytesWithZeroAndFF{"\xFF\x00\x41", 3};

struct ValueCase {
    const char* name;
    RadioPropertyValue value;
    // Decides which of the three fields below is compared; the other two are never looked at.
    RadioPropertyValue::DataType type;
    bool boolean;
    int integer;
    std::string string;
};

// Prints the row's name on failure instead of the bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class RadioPropertyValueKinds : public testing::TestWithParam<ValueCase> {};

// Only the member named by the type counts; the others may hold anything.
TEST_P(RadioPropertyValueKinds, ReportTheirTypeAndMember) {
    const ValueCase& c = GetParam();
    const RadioPropertyValue& v = c.value;
    EXPECT_EQ(v.getDataType(), c.type);
    EXPECT_EQ(v.isValid(), c.type != RadioPropertyValue::Invalid);
    EXPECT_EQ(v.isBoolean(), c.type == RadioPropertyValue::Boolean);
    EXPECT_EQ(v.isInteger(), c.type == RadioPropertyValue::Integer);
    EXPECT_EQ(v.isString(), c.type == RadioPropertyValue::String);
    switch (c.type) {
    case RadioPropertyValue::Boolean:
        EXPECT_EQ(v.getBoolean(), c.boolean);
        // The conversion operator has to agree with the getter, which is why each kind is read
        // both ways.
        EXPECT_EQ(static_cast<bool>(v), c.boolean);
        break;
    case RadioPropertyValue::Integer:
        EXPECT_EQ(v.getInteger(), c.integer);
        EXPECT_EQ(static_cast<int>(v), c.integer);
        break;
    case RadioPropertyValue::String:
        EXPECT_EQ(v.getString(), c.string);
        EXPECT_EQ(static_cast<const std::string&>(v), c.string);
        break;
    // An invalid value has no member that counts. What its getters return is checked for a default
    // value in the next test.
    case RadioPropertyValue::Invalid: break;
    }
}

TEST(RadioPropertyValue, DefaultReadsFalseZeroAndEmpty) {
    // Reading a value that was never set is allowed and yields neutral results, so callers need
    // isValid to tell it from a real false, 0 or empty text.
    const RadioPropertyValue v;
    EXPECT_FALSE(v.isValid());
    EXPECT_FALSE(v.getBoolean());
    EXPECT_EQ(v.getInteger(), 0);
    EXPECT_TRUE(v.getString().empty());
}

// Takes both values by copy and returns the changed one, which turns an assignment into an
// expression the table can use.
RadioPropertyValue assigned(RadioPropertyValue v, RadioPropertyValue from) {
    v = from;
    return v;
}

// Starts with another type, so the assignment has to switch the type and not only store the
// member. The next two helpers do the same for the other kinds.
RadioPropertyValue stringThenBoolean() {
    RadioPropertyValue v("text");
    v = true;
    return v;
}

RadioPropertyValue booleanThenInteger() {
    RadioPropertyValue v(true);
    // Uses the setter, not the assignment operator, so that both ways of changing the type are
    // covered.
    v.setInteger(-7);
    return v;
}

RadioPropertyValue integerThenString() {
    RadioPropertyValue v(3);
    v = std::string("abc");
    return v;
}

// FromText guards the choice of constructor: a literal is a pointer, which would convert to bool
// if no overload for text took it. FromBytesWithZeroAndFF makes sure that a string is kept by
// length and not cut at its zero byte.
INSTANTIATE_TEST_SUITE_P(
    Values, RadioPropertyValueKinds,
    testing::Values(
        ValueCase{"DefaultIsInvalidAndEmpty", RadioPropertyValue(), RadioPropertyValue::Invalid, false, 0, ""},
        ValueCase{"FromBool", RadioPropertyValue(true), RadioPropertyValue::Boolean, true, 0, ""},
        ValueCase{"FromInt", RadioPropertyValue(-153), RadioPropertyValue::Integer, false, -153, ""},
        ValueCase{"FromText", RadioPropertyValue("Kanal 1"), RadioPropertyValue::String, false, 0, "Kanal 1"},
        ValueCase{"FromBytesWithZeroAndFF", RadioPropertyValue(BytesWithZeroAndFF), RadioPropertyValue::String,
                  false, 0, BytesWithZeroAndFF},
        ValueCase{"AssignmentCopiesTypeAndMember", assigned(RadioPropertyValue(5), RadioPropertyValue("x")),
                  RadioPropertyValue::String, false, 5, "x"},
        ValueCase{"AssigningInvalidMakesInvalid", assigned(RadioPropertyValue(true), RadioPropertyValue()),
                  RadioPropertyValue::Invalid, false, 0, ""},
        ValueCase{"AssignBoolSetsType", stringThenBoolean(), RadioPropertyValue::Boolean, true, 0, ""},
        ValueCase{"SetIntegerSetsType", booleanThenInteger(), RadioPropertyValue::Integer, false, -7, ""},
        ValueCase{"AssignStringSetsType", integerThenString(), RadioPropertyValue::String, false, 3, "abc"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// The members of other types keep what they held before, as the type says which
// one counts.
TEST(RadioPropertyValue, EqualityLooksOnlyAtTheMemberOfTheType) {
    // The left value still holds the integer 3 from before, the right one never had it; they are
    // equal because both are strings with the text "abc".
    EXPECT_EQ(integerThenString(), RadioPropertyValue("abc"));
    EXPECT_EQ(RadioPropertyValue(), assigned(RadioPropertyValue(true), RadioPropertyValue()));
    // The type is compared first in effect: 1 and true differ although they convert into each
    // other, and false differs from a default value that also reads as false.
    EXPECT_NE(RadioPropertyValue(1), RadioPropertyValue(true));
    EXPECT_NE(RadioPropertyValue(false), RadioPropertyValue());
    EXPECT_NE(RadioPropertyValue("a"), RadioPropertyValue("b"));
}

TEST(RadioPropertyValue, SetValuesCopiesTypeAndThatMemberForDerivedValues) {
    // The using-declaration puts setValues into the public part of Derived, so the test can call
    // it even where the base keeps it for derived classes.
    struct Derived : RadioPropertyValue {
        using RadioPropertyValue::setValues;
    };
    Derived d;
    d.setInteger(9);
    d.setValues(RadioPropertyValue("row"));
    EXPECT_TRUE(d.isString());
    EXPECT_EQ(d.getString(), "row");
    // The integer 9 survives, as only the member named by the source's type is copied. Code that
    // reads a member without checking the type may therefore get an old value.
    EXPECT_EQ(d.getInteger(), 9);
}

TEST(RadioProperties, AbsentKeyReadsInvalidAndIsNotSet) {
    const RadioProperties set = makeSet({{RadioProperty::RadioAvailable, true}});
    // An absent key gives an invalid value and no exception. The set is const here, so a lookup
    // cannot add an entry either.
    EXPECT_FALSE(set.getValue(RadioProperty::PttUserName).isValid());
    EXPECT_FALSE(set.isValueSet(RadioProperty::PttUserName));
    EXPECT_TRUE(set.isValueSet(RadioProperty::RadioAvailable));
}

TEST(RadioProperties, InvalidEntryStillCountsAsSet) {
    const RadioProperties set = makeSet({{RadioProperty::IconFrame, RadioPropertyValue()}});
    // Presence depends on the key alone. A caller that needs a usable value has to check isValid
    // on it, as isValueSet does not.
    EXPECT_TRUE(set.isValueSet(RadioProperty::IconFrame));
    EXPECT_EQ(set.size(), 1u);
}

TEST(RadioProperties, SetValueReplacesValueAndType) {
    RadioProperties set = makeSet({{RadioProperty::StatusFrame, true}});
    // The same key goes from Boolean to String, and the size of 1 shows that the entry was
    // replaced and not added beside the old one.
    set.setValue(RadioProperty::StatusFrame, "\xFF");
    EXPECT_EQ(set.getValue(RadioProperty::StatusFrame), RadioPropertyValue("\xFF"));
    EXPECT_EQ(set.size(), 1u);
}

TEST(RadioProperties, RemoveAndClear) {
    RadioProperties set = makeSet({{RadioProperty::DisplayUpdated, true}, {RadioProperty::DisplayRow1, "abc"}});
    // Removing a key that is not there is allowed and changes nothing.
    set.remValue(RadioProperty::PttUserName);
    EXPECT_EQ(set.size(), 2u);
    set.remValue(RadioProperty::DisplayUpdated);
    EXPECT_EQ(set, makeSet({{RadioProperty::DisplayRow1, "abc"}}));
    set.clear();
    EXPECT_TRUE(set.empty());
}

TEST(RadioProperties, CopiesAreIndependent) {
    RadioProperties original = makeSet({{RadioProperty::DisplayRow2, "row"}});
    // Copy construction and copy assignment are tried separately. The first copy is changed and
    // the original is cleared, and neither may show in the other sets.
    RadioProperties copy(original);
    copy.setValue(RadioProperty::DisplayRow2, "changed");
    RadioProperties assignedCopy;
    assignedCopy = original;
    original.clear();
    EXPECT_EQ(copy.getValue(RadioProperty::DisplayRow2), RadioPropertyValue("changed"));
    EXPECT_EQ(assignedCopy.getValue(RadioProperty::DisplayRow2), RadioPropertyValue("row"));
}

struct MergeCase {
    const char* name;
    RadioProperties into;
    RadioProperties added;
    RadioProperties expected;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class RadioPropertiesMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(RadioPropertiesMerge, ArgumentWinsAndNothingIsRemoved) {
    // A copy, because the parameter is const and add changes the set in place.
    RadioProperties set = GetParam().into;
    set.add(GetParam().added);
    EXPECT_EQ(set, GetParam().expected);
}

// TypeChangesWithValue shows that the type moves along with the value. In InvalidValueOverwrites
// the added entry is invalid but present, so it replaces "abcd" and is not skipped as if it were
// empty.
INSTANTIATE_TEST_SUITE_P(
    Merges, RadioPropertiesMerge,
    testing::Values(
        MergeCase{"ReplacesSameKey",
                  makeSet({{RadioProperty::RadioAvailable, false}, {RadioProperty::SquelchActivated, false}}),
                  makeSet({{RadioProperty::SquelchActivated, true}}),
                  makeSet({{RadioProperty::RadioAvailable, false}, {RadioProperty::SquelchActivated, true}})},
        MergeCase{"EmptyChangesNothing", makeSet({{RadioProperty::AuxState, true}}), RadioProperties(),
                  makeSet({{RadioProperty::AuxState, true}})},
        MergeCase{"IntoEmpty", RadioProperties(), makeSet({{RadioProperty::DisplayRow1, "a"}}),
                  makeSet({{RadioProperty::DisplayRow1, "a"}})},
        MergeCase{"TypeChangesWithValue", makeSet({{RadioProperty::DisplayRow1, true}}),
                  makeSet({{RadioProperty::DisplayRow1, "text"}}), makeSet({{RadioProperty::DisplayRow1, "text"}})},
        MergeCase{"InvalidValueOverwrites", makeSet({{RadioProperty::IconFrame, "abcd"}}),
                  makeSet({{RadioProperty::IconFrame, RadioPropertyValue()}}),
                  makeSet({{RadioProperty::IconFrame, RadioPropertyValue()}})}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(RadioProperties, MergeWithItselfKeepsEverything) {
    RadioProperties set = makeSet({{RadioProperty::DisplayRow3, "x"}, {RadioProperty::RadioOn, true}});
    // Source and target are the same object, so add must not lose or disturb entries while it is
    // still reading them.
    set.add(set);
    EXPECT_EQ(set, makeSet({{RadioProperty::DisplayRow3, "x"}, {RadioProperty::RadioOn, true}}));
}

// Takes the accumulated set by reference, as the manager hands it over.
struct DrawingPanel final : nox::PropertyChangeListener {
    std::vector<bool> ptt;
    void onPropertiesChange(RadioProperties& properties) override {
        // Acts like a panel that redraws once for each update and then takes the flag away, so the
        // next call does not redraw again.
        if (properties.isValueSet(RadioProperty::DisplayUpdated)) {
            properties.remValue(RadioProperty::DisplayUpdated);
        }
    }
    void onSetPtt(bool on) override { ptt.push_back(on); }
};

// Overrides nothing, which compiles only as long as the interface gives every slot a default body.
struct SilentListener final : nox::PropertyChangeListener {};

TEST(PropertyChangeListener, RemovalInsideTheCallReachesTheCallersSet) {
    RadioProperties accumulated = makeSet({{RadioProperty::DisplayUpdated, true}, {RadioProperty::DisplayRow1, "a"}});
    DrawingPanel panel;
    // Calls through the interface, so the test covers the virtual slot and its reference parameter
    // and not just the panel's own method.
    nox::PropertyChangeListener& listener = panel;
    listener.onPropertiesChange(accumulated);
    EXPECT_EQ(accumulated, makeSet({{RadioProperty::DisplayRow1, "a"}}));

    // The second round merges only a new row. The flag would be back if the panel had removed it
    // from a copy.
    accumulated.add(makeSet({{RadioProperty::DisplayRow1, "b"}}));
    listener.onPropertiesChange(accumulated);
    EXPECT_FALSE(accumulated.isValueSet(RadioProperty::DisplayUpdated));
}

TEST(PropertyChangeListener, OverriddenSlotsAreCalledAndTheOthersDoNothing) {
    RadioProperties accumulated = makeSet({{RadioProperty::RadioAvailable, true}});
    DrawingPanel panel;
    SilentListener silent;
    for (nox::PropertyChangeListener* listener : std::vector<nox::PropertyChangeListener*>{&panel, &silent}) {
        // Neither listener overrides this slot, so both calls end in the default body and must
        // leave no trace in the panel.
        listener->onSetSquelch(true);
        listener->onSetPtt(true);
        listener->onSetPtt(false);
        listener->onPropertiesChange(accumulated);
    }
    EXPECT_EQ(panel.ptt, (std::vector<bool>{true, false}));
    // Without DisplayUpdated in the set the panel has nothing to remove, and the silent listener
    // never touches it.
    EXPECT_EQ(accumulated, makeSet({{RadioProperty::RadioAvailable, true}}));
}

}  // namespace
