#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

// What an action that should fail says; the test fails when it does not.
inline std::string failureText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        return error.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
}
