// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's table, for messages.cpp: each id's Japanese and English
// templates, in the order of the ids.
#pragma once

#include "messages/messages.h"

#include <array>
#include <string_view>

namespace msg {

struct CatalogueEntry {
    Id id;
    std::string_view japanese;
    std::string_view english;
};

extern const std::array<CatalogueEntry, kIds> kCatalogue;

}  // namespace msg
