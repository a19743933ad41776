// Fuzz target: the XML document (the profile catalogue's and Set.xml's reader) on arbitrary
// bytes, every element walked and its attributes read, as the catalogue does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "profiles/XmlDocument.h"

namespace {
void Walk(CXmlDocument& doc, int depth, volatile std::size_t& sum) {
    if (depth > 64) return;
    while (doc.NextChild()) {
        if (!doc.EnterElement()) break;
        sum = sum + doc.AttributeValue(u"value").size() + doc.AttributeValue(u"name").size();
        Walk(doc, depth + 1, sum);
        doc.LeaveElement();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CXmlDocument doc;
    doc.LoadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    volatile std::size_t sum = doc.Text().size() + doc.ResultLog().size();
    Walk(doc, 0, sum);
    return 0;
}
