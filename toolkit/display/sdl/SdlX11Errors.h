#pragma once

// What the SDL display does about the errors an X server reports after the fact.
class SdlX11Errors {
public:
    // Lets pass the one error that SDL's own wake-ups cause by design (see the source);
    // every other error goes on to the handler that was there before. Call on the
    // display thread before SDL opens its X11 connections.
    static void Install();
};
