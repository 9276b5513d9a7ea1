#pragma once

#include <string>

namespace Tarvinox {

/// One network service a device announces besides itself.
class GalveskService {
public:
    std::string _name;     ///< one of the discoverable service names
    std::string _detail1;  ///< stored as given; not read by the library
    std::string _detail2;  ///< stored as given; not read by the library
    std::string _url;      ///< the service's URL, as given
};

}  // namespace Tarvinox
