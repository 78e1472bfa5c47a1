#pragma once
// The back buffer of the page: the demo draws into a framebuffer object of the view's size
// (multisampled with antialias), and presenting a frame copies it onto the canvas. The browser
// shows the canvas only after a call that drew into it, so a frame drawn ahead of its time
// stays out of sight until it is presented, as a window's back buffer does.
#include <cstdint>

class Framebuffer {
public:
    // Throws FatalError when the size or the samples are more than WebGL offers here.
    Framebuffer(uint32_t width, uint32_t height, uint32_t samples);
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // Copies the picture onto the canvas (resolving the samples) and draws into it again.
    void present();

    const uint32_t width, height, samples;

private:
    uint32_t framebuffer = 0, color = 0, depth = 0;
};
