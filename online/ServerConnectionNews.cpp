/*
 * Turns the news JSON into a tree with one node per model, holding its latest update and its patch
 * groups, and hands it to the listeners. Nothing is stored: the tree is built anew for each text
 * and passed on only if notification is asked for.
 */
#include "online/ServerConnection.h"

#include "online/ServerListFields.h"

namespace
{
juce::String textOf (const juce::var& object, const char* key)
{
    return object.getProperty (key, {}).toString();
}

// A missing list adds no group, while an empty one adds a group with a title and no entries.
void addPatchGroup (juce::ValueTree& model, const juce::var& source, const char* key, const char* title)
{
    const auto* patches = source.getProperty (key, {}).getArray();
    if (patches == nullptr)
        return;
    juce::ValueTree group ("CreatorPatchesTree");
    group.setProperty ("name", juce::translate (title), nullptr);
    for (const auto& patch : *patches)
    {
        juce::ValueTree entry ("Patch");
        entry.setProperty ("name", textOf (patch, "name"), nullptr);
        entry.setProperty ("url", textOf (patch, "url"), nullptr);
        group.appendChild (entry, nullptr);
    }
    model.appendChild (group, nullptr);
}
} // namespace

bool ServerConnection::processNewsInfo (juce::String text, bool notify)
{
    if (text.isEmpty())
        throw 4;
    juce::var root;
    if (! parseListText (text, root))
        return false; // an error page is no news: nobody hears of it

    const auto* models = root.getProperty ("models", {}).getArray();

    juce::ValueTree tree ("root");
    tree.setProperty ("name", "root", nullptr);
    if (models != nullptr)
    {
        for (const auto& source : *models)
        {
            juce::ValueTree model ("ModelTree");
            // The id text is read as hexadecimal, so "1A" becomes 26. An entry is not dropped for
            // an odd id.
            model.setProperty ("modelid", textOf (source, "modelId").getHexValue32(), nullptr);
            model.setProperty ("name", textOf (source, "modelName"), nullptr);

            if (const auto* updates = source.getProperty ("LatestUpdate", {}).getArray())
            {
                // Only the first update is shown. An empty array gives an empty value here, so the
                // node is still added, with blank date and address.
                const auto first = updates->isEmpty() ? juce::var() : updates->getReference (0);
                juce::ValueTree latest ("LatestUpdate");
                latest.setProperty ("name", juce::translate ("LATEST UPDATE"), nullptr);
                juce::ValueTree date ("UpdateDate");
                date.setProperty ("name", textOf (first, "date"), nullptr);
                date.setProperty ("url", textOf (first, "url"), nullptr);
                latest.appendChild (date, nullptr);
                // Repeats the update's address on the model node itself, so a model without a
                // "LatestUpdate" array has no such property.
                model.setProperty ("defaultUrl", textOf (first, "url"), nullptr);
                model.appendChild (latest, nullptr);
            }
            addPatchGroup (model, source, "CreatorPatches", "CREATOR PATCHES");
            addPatchGroup (model, source, "FactoryPatches", "VEXO FACTORY PATCHES");
            tree.appendChild (model, nullptr);
        }
    }

    // The tree is captured by reference, so the callbacks must have run before this method
    // returns. JSON without models still notifies, with a bare root.
    if (notify)
        call ([&tree] (ConnectionListener*& l) { l->newsReceived (tree); });
    return true;
}
