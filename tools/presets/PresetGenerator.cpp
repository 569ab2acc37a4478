// Turns the readable table of built-in presets (FactoryPresets.json) into a C++ source file that
// holds each preset as a binary value tree (juce::ValueTree::writeToStream) and the table
// `factoryPresetTable` of names, data and sizes. Run by the build; refuses a table that breaks the
// shape every preset keeps.
//
//     KorvendelPresetGenerator <FactoryPresets.json> <output.cpp>
#include "presets/FactoryPresets.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <iostream>

namespace
{
const char* const parameterIds[] = {
    "delay1", "delay2", "dryLvl", "dryPan", "feedback1", "feedback2", "hicut1", "hicut2", "inLvl",
    "micropitch1", "micropitch2", "outLvl", "pitch1", "pitch2", "vintage1", "vintage2", "wetLvl1",
    "wetLvl2", "wetPan1", "wetPan2", // every preset starts with these twenty, in this order
    "lfo1", "lfo2", "off1", "off2", "flange1", "flange2", "mono", "link", "revLink", "panLink",
    "pingPong", "fbBoth",
};
constexpr int numLeadingIds = 20;

struct GeneratorError
{
    juce::String message;
};

void check (bool condition, const juce::String& message)
{
    if (! condition)
        throw GeneratorError { message };
}

bool isDecimalText (const juce::String& text)
{
    // A decimal number with at least one digit on each side of the point: "21.0", "-0.5".
    auto body = text.startsWithChar ('-') ? text.substring (1) : text;
    const int point = body.indexOfChar ('.');
    return point > 0 && point < body.length() - 1
        && body.substring (0, point).containsOnly ("0123456789")
        && body.substring (point + 1).containsOnly ("0123456789");
}

juce::ValueTree presetTree (const juce::String& name, const juce::var& parameters)
{
    auto* object = parameters.getDynamicObject();
    check (object != nullptr, name + ": \"parameters\" is not an object");

    const auto& properties = object->getProperties();
    const int count = properties.size();
    check (count >= numLeadingIds && count <= static_cast<int> (std::size (parameterIds)),
           name + ": a preset holds " + juce::String (numLeadingIds) + " to "
               + juce::String (static_cast<int> (std::size (parameterIds))) + " parameters");

    juce::ValueTree tree ("STATE");

    for (int i = 0; i < count; ++i)
    {
        const auto id = properties.getName (i).toString();
        const auto& value = properties.getValueAt (i);

        if (i < numLeadingIds)
            check (id == parameterIds[i], name + ": parameter " + juce::String (i + 1) + " must be " + parameterIds[i]);
        else
            check (std::find_if (std::begin (parameterIds) + numLeadingIds, std::end (parameterIds),
                                 [&] (const char* known) { return id == known; })
                       != std::end (parameterIds),
                   name + ": unknown or misplaced parameter " + id);

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);

        if (value.isString())
        {
            check (isDecimalText (value.toString()), name + ": " + id + " is not decimal text");
            child.setProperty ("value", value.toString(), nullptr);
        }
        else if (value.isDouble() || value.isInt() || value.isInt64())
        {
            child.setProperty ("value", static_cast<double> (value), nullptr);
        }
        else
        {
            check (value.isVoid(), name + ": " + id + " must be text, a number or null");
        }

        tree.appendChild (child, nullptr);
    }

    return tree;
}

juce::String cString (const juce::String& text)
{
    juce::String out ("\"");
    for (auto c : text)
    {
        check (c >= 32 && c < 127, "preset names are plain ASCII");
        if (c == '"' || c == '\\')
            out << '\\';
        out << juce::String::charToString (c);
    }
    return out + "\"";
}

juce::String generate (const juce::var& document)
{
    const auto* presets = document["presets"].getArray();
    check (presets != nullptr && presets->size() == numFactoryPresets,
           "the table must list " + juce::String (numFactoryPresets) + " presets");

    juce::String data, table;
    size_t total = 0;

    for (int i = 0; i < presets->size(); ++i)
    {
        const auto& preset = presets->getReference (i);
        const auto name = preset["name"].toString();
        check (name.isNotEmpty(), "preset " + juce::String (i + 1) + " has no name");

        juce::MemoryOutputStream stream;
        presetTree (name, preset["parameters"]).writeToStream (stream);
        total += stream.getDataSize();

        data << "const unsigned char preset" << (i + 1) << "[] = {";
        const auto* bytes = static_cast<const unsigned char*> (stream.getData());
        for (size_t b = 0; b < stream.getDataSize(); ++b)
            data << (b % 20 == 0 ? "\n    " : " ") << static_cast<int> (bytes[b]) << ",";
        data << "\n};\n\n";

        table << "    { " << cString (name) << ", preset" << (i + 1) << ", sizeof (preset" << (i + 1) << ") },\n";
    }

    juce::String out;
    out << "// Generated by KorvendelPresetGenerator from tools/presets/FactoryPresets.json. Do not edit.\n"
        << "// " << numFactoryPresets << " presets, " << static_cast<juce::int64> (total) << " bytes of value trees.\n"
        << "#include \"presets/FactoryPresets.h\"\n\n"
        << "namespace\n{\n" << data << "} // namespace\n\n"
        << "const FactoryPresetRecord factoryPresetTable[numFactoryPresets] = {\n" << table << "};\n";
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: KorvendelPresetGenerator <FactoryPresets.json> <output.cpp>\n";
        return 2;
    }

    const juce::File source (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    try
    {
        juce::var document;
        const auto parsed = juce::JSON::parse (source.loadFileAsString(), document);
        check (parsed.wasOk(), source.getFullPathName() + ": " + parsed.getErrorMessage());

        const auto text = generate (document);
        check (target.getParentDirectory().createDirectory().wasOk(), "cannot create the output folder");
        check (target.replaceWithText (text, false, false, "\n"), "cannot write " + target.getFullPathName());
    }
    catch (const GeneratorError& error)
    {
        std::cerr << "KorvendelPresetGenerator: " << error.message << "\n";
        return 1;
    }

    return 0;
}
