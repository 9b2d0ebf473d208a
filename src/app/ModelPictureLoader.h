// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>

/** The picture of the connected model, as the navigation bar shows it.

    The address comes from the server's effect-module list. It is fetched only over http
    or https from the server the connection is set to, within a deadline, on a thread of
    its own, and the copy is kept in a cache folder of its own under the address's last
    path component, which must be a plain name: a picture can never overwrite a cached
    list. */
class ModelPictureLoader
{
public:
    /** The cache folder of the pictures, inside the list cache. */
    static constexpr const char* cacheFolder = "ModelPictures";

    /** How long one fetch may take, connecting included. */
    static constexpr int fetchDeadlineMs = 10000;

    /** True for an http or https address below the connection's web root or download base. */
    static bool isServerPictureUrl(const std::string& url);

    /** The cache entry of the picture at url; empty when the address's last component is
        not a plain file name. */
    static std::string cacheEntryFor(const std::string& url);

    /** The cached copy of the picture at url; an invalid image when there is none. */
    static juce::Image loadCached(const std::string& url);

    /** Fetches the picture at url on a thread of its own (nothing happens for an address
        that isServerPictureUrl refuses or that has no plain name). A picture that
        arrived whole is cached and then handed to done on the message thread; done is
        not called on failure. done must check itself whether its receiver still exists. */
    static void fetchAsync(const std::string& url, std::function<void(juce::Image)> done);

    /** Decodes picture bytes; an invalid image when they are not a picture. */
    static juce::Image decode(const juce::MemoryBlock& bytes);
};
