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
    static TToolStatus Failure(std::string Reason) { return {false, std::move(Reason)}; }
    static TToolStatus NothingToDo(std::string Reason) { return {true, std::move(Reason), true}; }
    explicit operator bool() const { return Ok; }
};

}  // namespace velmora
