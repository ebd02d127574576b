// The kinds of key press that end the clock, or do not, on every system alike.
// Each system's key rule test maps every kind to the events that system sends
// for it, so that a kind added for one system fails the other's test until it
// is mapped there too.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct KeyClass {
    const char* name;
    bool endsTheClock;
};

extern const std::vector<KeyClass> KeyClasses;

// One system's presses, by the name of their class: examples of what a key of
// that class sends there. A press needs a `name` for the failure messages.
template <typename Press>
using KeyClassPresses = std::map<std::string, std::vector<Press>>;

// Every class has presses on this system and each gives its class's verdict;
// every class named here is one of the shared classes.
template <typename Press, typename Counts>
void ExpectEveryKeyClass(const KeyClassPresses<Press>& presses, Counts counts)
{
    for (const KeyClass& keyClass : KeyClasses) {
        auto mapped = presses.find(keyClass.name);
        if (mapped == presses.end() || mapped->second.empty()) {
            ADD_FAILURE() << "no press of this system for \"" << keyClass.name << '"';
            continue;
        }
        for (const Press& press : mapped->second)
            EXPECT_EQ(counts(press), keyClass.endsTheClock) << keyClass.name << ": " << press.name;
    }
    for (const auto& mapped : presses) {
        bool shared = std::any_of(KeyClasses.begin(), KeyClasses.end(),
                                  [&](const KeyClass& keyClass) { return mapped.first == keyClass.name; });
        EXPECT_TRUE(shared) << '"' << mapped.first << "\" is no shared key class";
    }
}
