/*
 * Supplies the name and value pairs for data types; the lookups in both directions are inherited
 * from JsonNameTable.
 */
#include "JsonDataTypeConverter.h"

namespace Tarvinox {
namespace Descriptor {

// Names must be listed in upper case, because fromString upper-cases its argument before
// searching: "byte_array" finds BYTE_ARRAY, but an entry spelled in lower case could never match.
// An unknown name "foo" raises JsonException with "Invalid data type : foo".
JsonDataTypeConverter::JsonDataTypeConverter()
    : JsonNameTable<DataType>("Invalid data type : ", {
                                                          {"STRING", STRING},
                                                          {"NUMBER", NUMBER},
                                                          {"DECIMAL", DECIMAL},
                                                          {"BOOLEAN", BOOLEAN},
                                                          {"DATETIME", DATETIME},
                                                          {"DATE", DATE},
                                                          {"TIME", TIME},
                                                          {"ENUM", ENUM},
                                                          {"URL", URL},
                                                          {"EMAIL", EMAIL},
                                                          {"BYTE_ARRAY", BYTE_ARRAY},
                                                      }) {}

}  // namespace Descriptor
}  // namespace Tarvinox
