// Builds a storage over an arbitrary definition and drives it the way peers and services
// do: arbitrary paths, values and containers into every operation. No exception may
// leave any call.
//
// Input: the definition up to the first NUL, then one operation per line: a code letter
// and its argument.
//   g<path>                  GetValueForPath
//   s<path>=<value>          SetValueForPath with the read-only check; S: without it
//   v<path>  d<path>  t<path>  l<path>
//                            VerifyPath, GetDescriptorForPath, GetAttrForPath, ListMembers
//   a<path>#<index>          AddPath
//   c<object>\t<name>\t<value>
//                            adds a pair to the pending container
//   G  N  P                  GetObjectsParameters expanding / not expanding,
//                            SetObjectsParameters, on the pending container (then cleared)
//   r<text>                  ReplaceModel; R: back to the definition
//   y<bytes>                 PutSyncData of the bytes (sized right when the first is even),
//                            then GetSyncData
//   h<number>                SendLogHistory
//   w                        Stream
// A write of the value "recall" makes the observer put the definition back from inside
// the write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DescriptorObject.h"
#include "FakeDriver.h"
#include "FakeSubscriptionService.h"
#include "IStorageEvents.h"
#include "JSONStorage.h"
#include "ObjectParamContainer.h"

namespace {

using namespace Tarvinox;

class RecallObserver : public IStorageEvents {
public:
    RecallObserver(JSONStorage& storage, const std::string& definition)
        : _storage(storage), _definition(definition) {}

    void OnValueChanged(const char* path, const char*, const char* value, bool) override {
        if (path == nullptr || value == nullptr) std::abort();
        if (std::string(value) == "recall") (void)_storage.ReplaceModel(_definition);
    }

private:
    JSONStorage& _storage;
    const std::string& _definition;
};

std::pair<std::string, std::string> SplitAt(const std::string& text, char separator) {
    const std::string::size_type at = text.find(separator);
    if (at == std::string::npos) return {text, std::string()};
    return {text.substr(0, at), text.substr(at + 1)};
}

void AddPair(ObjectParamContainer& container, const std::string& argument) {
    const auto object = SplitAt(argument, '\t');
    const auto name = SplitAt(object.second, '\t');
    ContainerFormatValue set;
    set.AddContainer(name.first, name.second, nullptr, false);
    container.AddContainers(object.first, set);
}

void Run(JSONStorage& storage, ObjectParamContainer& container, const std::string& definition,
         char code, const std::string& argument) {
    IStorage& peerSide = storage;
    switch (code) {
    case 'g': {
        std::string value;
        (void)peerSide.GetValueForPath(argument.c_str(), nullptr, value, kNoConnection);
        break;
    }
    case 's':
    case 'S': {
        const auto parts = SplitAt(argument, '=');
        (void)peerSide.SetValueForPath(parts.first.c_str(), "fmt", parts.second.c_str(), code == 's');
        break;
    }
    case 'v': (void)peerSide.VerifyPath(argument.c_str(), 0); break;
    case 'd': delete peerSide.GetDescriptorForPath(argument.c_str(), 0); break;
    case 'l': {
        std::size_t listed = 0;
        (void)peerSide.ListMembers(argument.c_str(), [&listed](const std::string&) { return ++listed < 100; });
        break;
    }
    case 't': {
        std::list<MessageParameter> attributes;
        (void)peerSide.GetAttrForPath(argument, attributes);
        break;
    }
    case 'a': {
        const std::string::size_type hash = argument.rfind('#');
        std::string path = argument.substr(0, hash);
        const int index = hash == std::string::npos ? 0 : std::atoi(argument.c_str() + hash + 1);
        (void)peerSide.AddPath(path, index);
        break;
    }
    case 'c': AddPair(container, argument); break;
    case 'G':
    case 'N':
    case 'P':
        if (code == 'P') peerSide.SetObjectsParameters(container);
        else peerSide.GetObjectsParameters(container, code == 'G');
        container = ObjectParamContainer();
        break;
    case 'r': (void)storage.ReplaceModel(argument); break;
    case 'R': (void)storage.ReplaceModel(definition); break;
    case 'y': {
        const std::vector<unsigned char> bytes(argument.begin(), argument.end());
        const bool rightSize = !bytes.empty() && bytes[0] % 2 == 0;
        (void)peerSide.PutSyncData("/", bytes, static_cast<unsigned int>(bytes.size() + (rightSize ? 0 : 1)));
        std::vector<unsigned char> out;
        unsigned int size = 0;
        unsigned int total = 0;
        (void)peerSide.GetSyncData("/", out, size, total);
        if (size != out.size() || total != size) std::abort();
        break;
    }
    case 'h': peerSide.SendLogHistory(nullptr, std::strtoll(argument.c_str(), nullptr, 10), 0); break;
    case 'w': {
        std::ostringstream out;
        peerSide.Stream(out);
        break;
    }
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string::size_type end = input.find('\0');
    const std::string definition = input.substr(0, end);

    pelstromtest::FakeSubscriptionService service;
    pelstromtest::FakeDriver driver;
    driver.SetSubscriptionService(&service);
    JSONStorage storage(&driver, definition);
    RecallObserver observer(storage, definition);
    storage.SetStorageEventHandler(&observer);
    ObjectParamContainer container;

    std::istringstream operations(end == std::string::npos ? "" : input.substr(end + 1));
    std::string line;
    while (std::getline(operations, line)) {
        if (!line.empty()) Run(storage, container, definition, line[0], line.substr(1));
    }
    return 0;
}
