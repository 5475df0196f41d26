#pragma once
// The literal text lists of the three languages, one file each (kavlo_texts_ar.cpp ...).

#include <cstddef>

struct KavloTextEntry {
    const char* key;
    const char* text;  // UTF-8
};

extern const KavloTextEntry kavloTextsAr[];
extern const std::size_t kavloTextsArCount;
extern const KavloTextEntry kavloTextsEn[];
extern const std::size_t kavloTextsEnCount;
extern const KavloTextEntry kavloTextsFr[];
extern const std::size_t kavloTextsFrCount;
