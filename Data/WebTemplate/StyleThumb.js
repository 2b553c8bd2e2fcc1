// The web album's picture window and slide show. Thumbnail pages open a picture page in one
// window of its own (showImage); slide show pages call Start when loaded and go on to the next
// picture (their own Next) every few seconds until Click pauses them; Stop closes the window.

var albumWindow = null;
var slideTimer = null;
var slideSeconds = 4;

function showImage(page, width, height)
{
    var features = "scrollbars=yes,resizable=yes";
    if (width > 0 && height > 0)
        features += ",width=" + width + ",height=" + height;
    if (albumWindow && !albumWindow.closed) {
        albumWindow.location = page;
        albumWindow.focus();
    } else {
        albumWindow = window.open(page, "imgwindow", features);
    }
    // Without a window (a blocked pop-up) the link opens the page itself.
    return albumWindow ? false : true;
}

function Start()
{
    if (typeof Next == "function" && document.getElementById("imgg"))
        slideTimer = window.setTimeout(Next, slideSeconds * 1000);
}

function Click()
{
    var control = document.getElementById("imgg");
    if (slideTimer) {
        window.clearTimeout(slideTimer);
        slideTimer = null;
        if (control)
            control.src = "Resources/play.jpg";
    } else {
        if (control)
            control.src = "Resources/stop.jpg";
        Start();
    }
}

function Stop()
{
    if (slideTimer)
        window.clearTimeout(slideTimer);
    slideTimer = null;
    window.close();
}
