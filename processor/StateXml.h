#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The XML text of a state block, read into a value tree without the framework's XML parser, which loops,
// overflows its stack and reads past its input on hostile text. A strict reader of the small grammar the
// framework writes (XmlElement::writeTo of ValueTree::createXml): an optional XML declaration, elements with
// attributes and nothing but white space, comments and elements between them; attribute values with the five
// predefined entities and character references. For every text the framework writes it gives the tree the
// framework's reader and ValueTree::fromXml give: property values are strings, in attribute order, except
// that a "base64:" attribute holding the framework's base64 form becomes a binary property named without the
// prefix. Anything else (malformed UTF-8, document types, text content, CDATA, processing instructions,
// unknown entities, duplicate attributes, a close tag naming another element) gives an invalid tree, as
// does text beyond the bounds below.
namespace tamborn64
{
constexpr size_t maximumStateTextBytes = 1u << 20;
constexpr int maximumStateNestingDepth = 32;   // a state is two levels deep
constexpr int maximumStateElements = 4096;      // a state has one per parameter and the root
constexpr int maximumStateAttributesPerElement = 64;
constexpr int maximumStateDistinctNames = 1024; // element and attribute names, each kept by the framework for good

juce::ValueTree valueTreeFromStateXml (const char* text, size_t numBytes);
} // namespace tamborn64
