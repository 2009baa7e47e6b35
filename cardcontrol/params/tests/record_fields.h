#pragma once
#include <string>

#include "cardcontrol/params/param_layout.h"

// Names the fields of the layout tables in which two records differ, for failure messages.
// The records compare field by field with ==; their bytes also hold padding of no value.
namespace cardparams {

// The protocol versions whose layouts differ.
inline const ProtocolVersion k420{4, 2, 0};
inline const ProtocolVersion k421{4, 2, 1};
inline const ProtocolVersion k422{4, 2, 2};

template <typename Record>
std::string DifferentLayoutFields(const std::vector<FieldLayout<Record>>& layouts, const Record& a,
                                  const Record& b) {
    std::string names;
    for (const auto& field : layouts)
        if (field.get(a, field.index) != field.get(b, field.index))
            names += std::string(names.empty() ? "" : ", ") + field.name + "[" + std::to_string(field.index) + "]";
    return names.empty() ? "no field of the layout table" : names;
}

inline std::string DifferentFields(const SystemConfigureParam& a, const SystemConfigureParam& b) {
    return "differing fields: " + DifferentLayoutFields(BaseFieldLayouts(), a, b);
}

inline std::string DifferentFields(const SystemConfigureParamPro& a, const SystemConfigureParamPro& b) {
    return "differing fields: " + DifferentLayoutFields(ProFieldLayouts(), a, b);
}

inline std::string DifferentFields(const SystemConfigureParamExtend& a, const SystemConfigureParamExtend& b) {
    for (int i = 0; i < kConfigImageSize; ++i)
        if (a.Data[i] != b.Data[i]) return "first differing byte: " + std::to_string(i);
    return "";
}

}  // namespace cardparams
