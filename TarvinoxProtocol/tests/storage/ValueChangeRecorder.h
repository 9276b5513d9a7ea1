/*
 * Collects value changes in arrival order for tests to inspect, whether they come through the
 * IStorageEvents override or through a model's callback, which forwards to it.
 */
#pragma once

#include <string>
#include <vector>

#include "IStorageEvents.h"
#include "JsonModel.h"

namespace pelstromtest {

/// Records every value-changed notification it hears.
class ValueChangeRecorder : public Tarvinox::IStorageEvents {
public:
    struct Change {
        std::string path;
        std::string format;  ///< "<null>" for a null format
        std::string value;
        bool flag;
    };

    void OnValueChanged(const char* path, const char* format, const char* value,
                        bool flag) override {
        // Copies the strings, so entries outlive the call; path and value must not be null.
        _changes.push_back({path, format != nullptr ? format : "<null>", value, flag});
    }

    /// Makes `model` report to this recorder.
    void Observe(Tarvinox::JsonModel& model) {
        // The callback captures `this`, so the recorder must stay in place while the model can
        // still call it.
        model.setValueChangedCallback(
            [this](const char* path, const char* format, const char* value, bool flag) {
                OnValueChanged(path, format, value, flag);
            });
    }

    const std::vector<Change>& Changes() const { return _changes; }

private:
    std::vector<Change> _changes;
};

}  // namespace pelstromtest
