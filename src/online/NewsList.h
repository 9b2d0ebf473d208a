// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

class ServerConnection;

/** The news navigation list: per device model its latest-update page and its lists of
    creator and factory patch collections, turned into the tree the news page builds its
    navigation from:

    "root" {name}
      "ModelTree" {modelid, name, defaultUrl}
        "LatestUpdate" {name}  > "UpdateDate" {name = date, url}
        "CreatorPatchesTree" {name = creator patches}  > "Patch" {name, url} ...
        "CreatorPatchesTree" {name = factory patches}  > "Patch" {name, url} ...

    Values are copied from the JSON as they are, without checks; a missing key gives a
    void property. */

/** Builds the tree of the list text. A text that is not a JSON object with a "models"
    array gives a "root" without children. */
juce::ValueTree buildNewsTree(const juce::String& text);

/** Builds the tree and hands it to every listener of the connection with
    newsTreeReceived, on this thread. Throws ServerStatusError when the text is empty;
    then nothing is sent. */
void parseNewsList(ServerConnection& connection, juce::String text);

/** The shape check for fetching the list: a JSON object whose "models", when present,
    is an array. */
bool isNewsList(const juce::String& text);

/** The list of a user-interface language: the English one for exactly "en", the
    Japanese one for anything else. */
const std::string& newsListNameFor(const juce::String& language);

/** The model id of a "modelId" text: every hexadecimal digit in it, read left to right
    (other characters are skipped, so "0x" is harmless), the last eight counting. */
uint32_t newsModelIdFromText(const juce::String& text);
