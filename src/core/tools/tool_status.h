// The outcome of an editing tool or file copier: success, or the reason it failed.
#pragma once

#include <string>
#include <utility>

namespace velmora {

struct TToolStatus {
    bool Ok = false;
    std::string Reason;      // why it failed, or why nothing was to be done; worded for the log
    bool Unchanged = false;  // a success that had nothing to do: Reason says why

    static TToolStatus Success() { return {true, {}}; }
    static TToolStatus Failure(std::string reason) { return {false, std::move(reason)}; }
    static TToolStatus NothingToDo(std::string reason) { return {true, std::move(reason), true}; }
    explicit operator bool() const { return Ok; }
};

}  // namespace velmora
