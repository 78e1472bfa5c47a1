#pragma once
// The loading bar, drawn during start-up by every shell that shows the loading.

// The bar alone, drawn into the back buffer and flushed: percent from 0 to 100, the filled part
// grows from the centre out to the frame's width. The shell presents it (the window also
// captures it in capture mode; an offscreen export keeps the last one as its loading frame).
void drawProgress(float percent);
