#!/bin/bash
# Starts the program in a private home on a virtual display, waits for its first painted main
# window and takes a screenshot of the whole screen; then closes the program.
#   Tools/shellshot/screenshot.sh [build folder, build/release by default] [output PNG,
#                                 tavelor-main-window.png] [screen, 1280x800]
#                                 [storyboard|welcome|options|database|movie|menu=<n>|importing|
#                                  infopanel|secondstart|skipped|browse|contextmenu|nameddates|
#                                  choosefields|layoutdialog|watched|tree|tags|search|storystrip|
#                                  storyeditor|album|album2|albumdialog|albumpopup|albumcolour|albumkeys|albumdamaged|
#                                  slideshow|edit|editmenu|fix|fixeffects|collection|tagedit|calendar|
#                                  getphotos|getphotosscanner|slideshowoptions|slideshowmusic|slideshowcaptions|storyframe|
#                                  print|printalbum|printcrop|printcaptions|webalbum|webalbumpage|
#                                  videoedit|snapshotsettings|piecerefused|cellpreview|tagdrag|calendarzh|fixfrommenu|
#                                  menuprint|menustoryboard|exportprogress|exportcancel|exportmusic|importdialog|albumview|albummenu|albumdrop|details|
#                                  storysettings|storytext|storymusic|storytransitions|storyeffects|
#                                  storyclipinfo|storyclipdouble|storysizerows|storysnapshot|
#                                  burndialog|slideshowsize|authordialog|mediaexport|picturesearch|
#                                  infodetails|infocamera|infomusic|viewlayout|fieldicons|fixback|
#                                  albumpicturemenu|damagedsettings|burnvcd|slideshowplain|viewsort|
#                                  rotateask|watchedburst|watchedreplug|fulldisk|fixescape|greyreason|
#                                  webfields|webtemplate|batchpages|emailpages|hwsproject|yearcalendar|
#                                  facetags|scanskipped|tagsuntick|ctrlikey|emf|orientedit|editescape|
#                                  printescape|fixredeye|fixredeyeband|fixredeyelids|watchedroots|watchedempty|watchedrenamed|importresume|editstrip|
#                                  tipslegend|layoutdetail|slideshowstart|albumtemplatebg|webcolour|webplates|
#                                  slideshowbar|storyprint|storymail|storybatch|storytransdrag|printsingle|printprogress|
#                                  albummissing|fixkeyescape|namebreak|watchedlong|calendarempty|rotatecut|lockunusable|
#                                  renamecount|savecutshort|fixstripask|savecutshortrefused|showmenu|storyclosebox|
#                                  storymusicadd|exportmissing|exportsize|mediaexportdisc|fixredeyebig|
#                                  storymusicmissing|libraryaway]
# With "storyboard" the window opens with its storyboard pane and without the menu bar; "welcome"
# is the first start with its welcome pages; "options", "database" and "movie" open Tools > Options,
# Tools > Database and Help > Welcome Pages from the menu bar (keys typed with xdotool); with
# "menu=<n>" the n-th popup of the menu bar (0 File ... 6 Help) is open in the screenshot.
# With "importing" the program is given a folder of 40 generated pictures, then a named pipe that
# no one writes, which holds the import at its last file: the screenshot shows the import's
# progress (the tips panel and the progress popup), and the program is killed.
# "infopanel" opens View > Information Panel; "secondstart" starts a maximized window, then starts
# the program again with a picture, which the running window takes (it stays maximized);
# "skipped" imports a folder of pictures and a named .mp4 file: the screenshot shows the report of
# the file not taken.
# "browse" imports pictures in three folders (or the folder SHOT_MEDIA names, when set) and selects
# a few thumbnails with a click and Ctrl+clicks: the library as a photo browser (one group until the
# media tree, which groups by folder, is built).
# "contextmenu" imports the same pictures, clicks a thumbnail and right-clicks it: the selection
# menu, with its information panel submenu opened by the keys Up and Right.
# "nameddates" starts with two people in Age.cfg and opens Library > Named Dates: their list.
# "choosefields" opens Library > Group By > Choose Fields: the user's own collections.
# "layoutdialog" clicks the layout button and chooses "Edit the thumbnail layouts...".
# "watched" starts with the Pictures folder watched and Music imported once (MediaDetect.cfg) and
# opens File > Watched Folders: the page with the folders' marks.
# "watchedlong" does the same with a folder of a long name selected: its path cut to the text's width
# and "...".
# "tree" imports the same pictures (or SHOT_MEDIA) and a short video, clicks the video's folder in
# the media tree: its media fill the right pane and the video is listed under the node. "tags"
# imports them too, clicks the Tags tab and ticks a tag of the tag panel. "search" imports them,
# opens the search pane with the Search button and looks for "mountains" by text. "picturesearch"
# clicks a thumbnail, the Search button and "By picture", then drags that thumbnail onto the pane's
# drop area: the search result of the pictures most like it, the dropped one first.
# "storystrip" imports pictures and a video (or the folder SHOT_MEDIA names, when set), selects them
# all in the browser and clicks the storyboard's Add: the clips in the strip below the browser, one
# picture's file then gone (its cell marked missing). "storyeditor" goes on with the Editor button,
# transitions applied to all from the storyboard's context menu and a lasso over the first clips.
# "webalbum" selects eight thumbnails as "print" does, chooses Create > Web Album and types a title
# with "&" and accents: the workspace with the web album settings. "webalbumpage" goes on with Make
# and renders the made album's start page (its first thumbnail page, or a strip album's first
# picture) with chromium (headless) at 1280x1024. SHOT_WEB_THEME=<name of Data/WebTemplate/Theme.cfg>
# first clicks that theme in the list (both modes); SHOT_KEEP=<folder> copies the made album there.
# "album" imports the same pictures as "browse" (SHOT_MEDIA too), chooses Art album from the Browse
# button's menu and selects a picture on the page: the node's media as album pages of its template
# with edges and captions ("albumpopup" then holds the scroll thumb dragged down: the page popup
# beside the bar). "album2" then takes the template "Feature" and the edge "Gold" from the
# template chooser above the page; "albumdialog" opens the chooser's New template... dialog.
# "albumcolour" goes on in that dialog: the edge ticked, then the edge colour button: the colour
# chooser over the dialog.
# "albumdamaged" is "album" with the data folder's album templates cut short in the third picture
# place of the first template: the message that names the file, the template and what it lost.
# "slideshow" imports the same pictures as "browse", clicks a thumbnail and the Slideshow button,
# moves on with the Right key and takes the screenshot mid-show with the bar and its strip shown.
# "edit" imports the same pictures as "browse", clicks a thumbnail and the Edit button: the picture
# large on the canvas with its tool bar above and the strip below; "editmenu" right-clicks the picture
# there: the canvas's menu, whose zoom steps mark the one shown outside the window's fit. "fix" goes on with the Fix button
# into fix mode with the Crop tool and a 4:3 rectangle; "fixeffects" with the one-click effects and
# Sepia checked. "fixfrommenu" right-clicks a thumbnail and chooses Fix from the selection menu with
# the keys: fix mode straight from browsing. "menuprint" chooses Print there (the print workspace
# over the clicked picture), "menustoryboard" Add to Storyboard (the pane opens with it).
# "collection" imports the same pictures as "browse", selects a thumbnail and opens the grouping menu
# of the collection bar above the media tree, with the tag edit window in the lower panel.
# "showmenu" does the same with the bar's Show button: the filters, the one shown ticked.
# "tagedit" selects three thumbnails and opens the drop-down list of the Event box of the tag edit
# window. "calendar" imports the pictures dated over three months (their file times) and opens
# Library > Calendar > By Month: the month calendar with thumbnails and counts. "calendarzh" does the
# same under a Chinese locale (LC_ALL=zh_CN.UTF-8): the months' titles read year first.
# "tagdrag" clicks the second thumbnail and the Tags tab, drags the panel's "Family" tag onto that
# thumbnail and ticks the tag's box: the tag search shows the one picture the drop tagged.
# "getphotos" offers a camera (libgphoto2's folder camera over SHOT_MEDIA, or generated pictures)
# and SANE's test scanner, and opens File > Import from Camera or Scanner: the get-photos dialog with
# the camera's first picture, its count, a typed event label and the dated target folder.
# "getphotosscanner" chooses the scanner in that dialog's device list: no preview, no count and
# no removal from the device.
# "slideshowsize" plays the same show after one that ended at the pictures' own size (the show
# menu's Original Size, kept in Main.cfg): the 640x480 pictures 1:1 in the middle of the screen.
# "slideshowoptions" goes on with the bar's Option button: the option pane over the show on its
# transitions tab; "slideshowmusic" and "slideshowcaptions" then click its Music or Captions tab.
# "storyframe" fills the storyboard as "storystrip" does and opens the editor with the Editor
# button: the editor's tabs, player and storyboard.
# "print" imports the same pictures, selects eight of them and chooses Create > Print > Contact
# Sheet: the output workspace with its print settings and the pictures laid out on the PDF printer's
# pages. "printalbum" chooses Create > Print > Art Album instead, then selects two pictures of the
# page (a click and a Shift+click) and drags them: an album page being edited. "printcrop" checks
# "Crop to fill" on the album pages: the pictures fill their places; "printcaptions" presses the
# contact sheet's "Caption lines...": the field choice over the workspace.
# "videoedit" imports a folder of two videos and a picture (or SHOT_MEDIA), double-clicks the first
# video: the edit mode with the video tools above the player and the list strip beside it, after
# two seconds of play. "snapshotsettings" goes on with the
# Snapshot button of the video tools: the snapshot settings dialog before the first snapshot.
# "piecerefused" does the same with a video wider than MPEG takes (4112 x 96), splits it at the
# paused frame and presses Save as: the box that says why the piece cannot be saved.
# "cellpreview" imports the same videos and clicks the first one once: it plays inside its cell.
# "exportprogress" goes on from "exportdialog" with OK: the movie being written, its progress window
# over the editor. "exportcancel" goes on, SHOT_CANCEL_AFTER seconds (0.3) after OK, with a click on
# the editor, which leaves the progress window above it, and Escape, which asks the cancel question.
# "exportmusic" is "exportprogress" with two songs checked in the editor's music, the first a WAV of
# 2^31 Hz (a rate no movie can play): the message naming it and why, before the movie is made.
# "exportmissing" is "exportprogress" with two songs checked in the editor's music, the first one's
# file deleted once the editor is open: the message naming it as not found, before the movie is made.
# "storyclosebox" goes on from "storystrip" (a storyboard of clips alone) with the close box of the
# bar above the storyboard pane (SHOT_CLOSE_BOX): the question to save the storyboard first.
# "storymusicadd" goes on from "storyframe" with the music tab's Add... and a text file named
# "Notes.wav" typed into the file dialog: the message that says why it is not added.
# "storymusicmissing" goes on from "storyframe" with the music tab over three songs of the audio
# album, the second and third ticked, the second one's file gone before the start: its row named
# missing, the ticks where they were.
# "importdialog" opens File > Import Files and Folders, goes into Pictures (pictures and a folder of
# them, or the SHOT_MEDIA folder linked there) and selects everything in the list: the counts and
# the preview of the first picture. "albumview" goes on from "storyframe" with the editor's
# Transition tab: the transition album as a grid of named pictures, two of them selected;
# "albummenu" then right-clicks a third transition: it alone selected, with its context menu.
# "albumdrop" instead drags the transition "Circle" from the album onto the slot in front of the
# second clip (mouse down, moved in steps, up): the transition in the slot, selected, the player
# at its start.
# A window manager frames the window where openbox is installed (bench/packages.txt).
# "exportdialog" goes on from "storyframe" with the editor's Make movie button: the movie export
# dialog over the editor. "burndialog" goes on from "exportdialog" with a test recorder (an image
# file as libburn's stdio: drive): VCD chosen with Down, Burn to a disc with Alt+C, and Return:
# the burning dialog with the drive, the engine, the write speeds and the volume name.
# "burnvcd" goes on from "burndialog" with Burn, the image recorder being a file "disc.bin": the
# movie made and written as a Video CD image (disc.bin with disc.cue beside it), and the message
# that says so, or the tool's own reason when it failed.
# "slideshowplain" plays the "slideshow" show, chooses Plain Show from its right-click menu and
# opens the menu again: the plain show playing, its entry ticked.
# "authordialog" does the same with Make a menu ticked (Alt+M): the authoring dialog with the menu
# picture composed from the first clips. "mediaexport" selects eight thumbnails as "print" does and
# chooses Create > Export the Storyboard's Media: the storyboard opens with them, and the dialog.
# "mediaexportdisc" goes on with a test recorder (an image file "disc.iso"), Write to a disc (Alt+D)
# and Return: the pictures written to the disc image, and the message that says where.
# "exportsize" is "exportdialog" left until the dialog has measured its DVD movie: the expected
# size, coded from the storyboard, where "Measuring..." stood.
# "viewsort" imports the same pictures as "browse", clicks a thumbnail and chooses View > Sort By >
# Name from the menu bar, then opens that popup again: the sorted list and its marked item.
# "namebreak" imports the same pictures as "browse" with the first one named across a line break:
# its thumbnail reads the whole name on its one line, above the date. "calendarempty" goes on from
# "calendar" by one turn of the wheel over the calendar: November, without pictures, "(0 items)".
# "rotateask" imports such pictures 640 x 477 (the height ends inside a block), clicks one and
# presses Ctrl+R: the question before the picture is encoded again to turn it.
# "renamecount" imports the pictures of "browse", selects three thumbnails and chooses Edit >
# Rename: the box that says how many files it renames.
# "rotatecut" imports the pictures of "browse", selects three thumbnails, cuts every other picture
# of the first folder short (the end of a copy that stopped) and presses Ctrl+R: the others turn,
# and the message names each picture left with its reason.
# "details" imports the same pictures as "browse", chooses Details from the layout button's menu and
# clicks a column's title: the details list sorted by that column.
# "storysettings", "storytext", "storymusic", "storytransitions" and "storyeffects" go on from
# "storyframe" with the editor's tab of that pane (the text pane with a title added before the
# third clip, the music pane with two sound files added, the transitions with one put on the
# second clip); "storyclipinfo" opens Properties from the first clip's context menu: its dialog.
# "storyclipdouble" double-clicks the first clip: its Properties. "storysizerows" right-clicks the
# player's video and chooses "Video at Twice Its Size": the video area at twice the player's size.
# "storysnapshot" right-clicks the video and chooses "Take a Snapshot": the snapshot settings.
# "infodetails", "infocamera" and "infomusic" import the same pictures as "browse", click a
# thumbnail and choose View > Information Panel > Details, Camera or Music: the lower panel with
# that panel's fields of the picture. "viewlayout" chooses View > Layout > Layout 2 (Large
# Pictures), "fieldicons" View > Field Icons (the mark turns it off: the thumbnails without their
# field icons). "fixback" goes on from "fix" with the back pane's Back over the top bar: the
# picture in edit mode again. "albumpicturemenu" goes on from "album" with a right click on the
# selected picture of the page: the media menu. "albumkeys" shows All Media as album pages, selects
# a picture and presses Right and Down: the picture they reach selected, its folder marked in the tree.
# "fixescape" goes on from "fixback" with the Escape key: the list again, browsing.
# "fixkeyescape" goes on from "fix" with the Escape key on the picture: the edit mode again, as
# the fix tools' Back leaves it.
# "emf" imports the folder of the enhanced metafiles of tests/fixtures/emf (written by Inkscape),
# named on the command line, and clicks the first: the drawings as thumbnails in the list.
# "greyreason" imports the same pictures as "browse" with nothing selected, opens the Edit menu
# from the menu bar and rests the pointer on its greyed "Rotate Right": the tooltip that says why.
# "webfields" and "webtemplate" go on from "webalbum" with the web settings' "Caption fields..."
# (the field choice over the workspace) or "Edit the template..." (the template dialog).
# "batchpages" and "emailpages" select eight thumbnails as "print" does and choose Create > Batch
# Pages or E-mail Pages: the output workspace with the picture sizes of that kind.
# "hwsproject" starts the program with a storyboard project of three pictures on the command line
# (written by the storyproject tool of the build folder): the storyboard holding its clips.
# "yearcalendar" imports the pictures as "calendar" does and opens Library > Calendar > By Year:
# the year calendar with the months' names.
# "facetags" imports the same pictures as "browse" with a portrait among them (scikit-image's
# astronaut, when python3-skimage is installed) and chooses Library > Find Faces and Scenes without
# its question: at its end the tree grouped by the picture category, the portrait under "One Face".
# "scanskipped" starts as "watched" with a picture under the import options' smallest size, a JPEG
# cut short and a one-second WAV beside a good picture, and takes the page with Return: the box at
# the scan's end naming the files it left out with their reasons and the damaged picture it kept.
# "damagedsettings" starts with a MediaDetect.cfg that counts 2147483647 folders and a log.cfg that
# names a file of 100,000 bytes: the box naming both damaged files over the window.
# "lockunusable" starts with the library's Library.lock a link to itself, which is never followed:
# the box naming the lock file as a link, and no window (the library is not opened).
# "savecutshort" starts with the library's last save cut short after its new tag table took its
# place, its other new files gone (the save's journal names them): the box saying that the library
# was taken back to its backup and where the files found are kept. "savecutshortrefused" starts
# with the journal of a save cut short before any rename whose new media table is a link: the box
# saying that the journal was not used, that the library opens as saved before, without that save's
# changes, and where the save's new tag table is kept. "libraryaway" starts with the library's
# Tag.tab a link into a folder on a disk that is not mounted: the box naming that folder, and no
# window (nothing is opened or changed until the folder is back).
# "tagsuntick" goes on from "tags" with a second click on the same box: the tick gone at once and
# the list back to the node. "ctrlikey" clicks a thumbnail and presses Ctrl+I: the fix tools over
# the picture, as the selection menu's Fix opens them.
# "orientedit" is "edit" with the first two pictures stored on their side with the EXIF
# orientations 6 and 8 (an "UP" written at the top of each): the thumbnails and the picture on the
# canvas stand upright.
# "fixredeye" is "fix" with the red-eye tool: its hint whole over several lines.
# "fixredeyelids" is "fixredeye" with a face's two red eyes in the first folder's pictures, each
# pupil narrowed by both lids, and two rectangles dragged on the canvas: the first through the
# middle of the left pupil (its left half turns dark), the second around the right eye.
# "fixredeyeband" is "fixredeye" with a red band 80 pixels tall across the first folder's pictures
# and a rectangle dragged across it on the canvas: no pupil, the picture left, and the message.
# "fixredeyebig" is "fixredeye" with one eye as close portraits show it, a red pupil 150 pixels
# across in a brown iris, and a rectangle dragged around the pupil: the whole pupil turns dark.
# "fixstripask" is "fixredeyelids" with the right eye fixed and then a click on the second picture
# of the strip below: the fix mode's question about the fixes not saved yet.
# "editescape" goes on from "edit" with the Escape key, "printescape" from "print": the list again,
# browsing, as the Browse button would.
# "slideshowstart" clicks the Slideshow button as "slideshow" does and takes the screenshot one
# second later: the first picture on the screen (its bar comes with the first move of the mouse).
# "slideshowbar" goes on from there with that first move and takes the screenshot half a second
# later: the bar drawn at its first showing.
# "albumtemplatebg" goes on from "albumdialog" with Choose... (Alt+C) and a picture's path typed
# into the file dialog: the dialog with the background shown as a picture. "webcolour" is
# "webalbum" with a green background colour in the settings: the preview's pages on that colour,
# with the theme's Next button on the first page. "webplates" is "webalbum" with the Side theme
# (its captions in a column beside the pictures on pale paper): the title and captions on their plates
# and the captions wrapped in their column as the written pages show them, and no date at the top right.
# "watchedburst" starts with an empty watched folder, then copies 300 pictures (SHOT_MEDIA's JPEGs
# under new names, or generated ones) into it while the window shows: the list and the tree's
# counts with them all. "watchedreplug" starts with a watched folder that is not there (an
# unplugged disk), then moves a folder of those pictures into its place: they come in.
# "watchedroots" starts as "watched" with the user's folders named in user-dirs.dirs and opens File >
# Watched Folders: the pictures, videos, music, documents and desktop folders and home above the
# mounted volumes. "watchedempty" starts with a watched folder of six pictures, then, once they are
# in, moves the folder away and makes it again empty: the question that keeps their media offline.
# "watchedrenamed" does the same but only renames the folder (to a long name): the same question,
# over the pictures marked missing.
# "importresume" starts as after a run killed during an import of six pictures: the question that
# says how many of its files were never read and offers to import them, over the drawn window.
# "storyprint", "storymail" and "storybatch" go on from "storystrip" with the storyboard pane's
# Print, E-mail or Batch button: the print workspace with its note on the storyboard's video, the
# e-mail dialog for the storyboard's clips, the export of the storyboard's media.
# "storytransdrag" goes on from "storyeditor" without the lasso: the transition in front of the
# second clip pressed and carried to the slot in front of the fourth, the button held: that slot
# framed. "printsingle" is "print" with Single Pictures and the 4" x 6" size: the picture in the
# middle of each sheet; "printprogress" goes on with Print and the PDF file's name as offered:
# the progress window of the pages being printed (SHOT_PDF_NAME=<name> types that name into the Save
# As instead: one in a folder that is not there shows the message naming the folder). "albummissing" goes on from "album" with every picture's file deleted and a
# picture of the page pressed again: the pictures marked missing.
# "editstrip" opens edit mode as "edit" does (the list on the left of the wide pane) and drags the
# bar beside the strip 80 pixels to the right: the wider strip. "tipslegend" clicks the Tags tab
# only: the tips panel's legend with the pictures of the marks. "layoutdetail" opens the layout
# dialog as "layoutdialog" does, then its "Text lines" list: the five forms, the details list last.
set -euo pipefail
build=${1:-build/release}
out=${2:-tavelor-main-window.png}
screen=${3:-1280x800}
mode=${4:-}
story_pane=
story_button=
story_drag=
album_menu=
album_drop=
export_cancel=
export_music=
export_missing=
story_close=
case "$mode" in
  albummenu) album_menu=1; mode=albumview ;;
  exportcancel) export_cancel=1; mode=exportprogress ;;
  exportmusic) export_music=1; mode=exportprogress ;;
  exportmissing) export_missing=1; mode=exportprogress ;;
  storyclosebox) story_close=1; mode=storystrip ;;
  albumdrop) album_drop=1; mode=albumview ;;
esac
case "$mode" in
  storysettings|storytext|storymusic|storytransitions|storyeffects|storyclipinfo|storyclipdouble|storysizerows|storysnapshot|storymusicadd|\
  storymusicmissing)
    story_pane=$mode; mode=storyframe ;;
  storyprint|storymail|storybatch) story_button=$mode; mode=storystrip ;;
  storytransdrag) story_drag=1; mode=storyeditor ;;
esac
program="$build/bin/tavelor"
[ -x "$program" ] || { echo "no $program: build the tavelor target first" >&2; exit 1; }
program=$(realpath "$program")
out=$(realpath -m "$out")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data/Dravisk"
keys=
clicks=
open_menu=
pre_click=
case "$mode" in
  storyboard|storystrip|storyeditor|storyframe|exportdialog|exportsize|exportprogress|albumview|burndialog|burnvcd|authordialog)
    printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\nOpenStoryBoard=1\nMenuOn=0\n' > "$home/data/Dravisk/Main.cfg" ;;
  welcome) ;;
  options) keys='alt+t o' ;;
  database) keys='alt+t d' ;;
  movie) keys='alt+h w' ;;
  infopanel) keys='alt+v i' ;;
  choosefields) keys='alt+l g c' ;;
  layoutdialog) pre_click='473 81'; keys='Up Return' ;;
  # The layout dialog with its "Text lines" list open on the five forms, the details list last.
  layoutdetail) pre_click='473 81'; keys='Up Return Tab alt+Down' ;;
  nameddates)
    keys='alt+l n'
    # Age.cfg: the count, then per person the name's length with its NUL, the name and the date.
    printf '\x02\x00\x00\x00\x04\x00Ann\x00\xb7\x07\x05\x00\x00\x00\x07\x00%b\x04\x00Bob\x00\xd1\x07\x0b\x00\x00\x00\x17\x00%b' \
      '\x00\x00\x00\x00\x00\x00\x00\x00' '\x00\x00\x00\x00\x00\x00\x00\x00' > "$home/data/Dravisk/Age.cfg" ;;
  watched)
    keys='alt+f w'
    mkdir -p "$home/Pictures/2024 Summer" "$home/Music" "$home/Documents"
    convert -seed 7 -size 480x360 plasma: -blur 0x2 "$home/Pictures/2024 Summer/IMG_2001.jpg"
    printf '[Main]\nTreeSelPath=%s\nTotal=2\n[Node0]\nPath=%s\nStatus=2\n[Node1]\nPath=%s\nStatus=1\n' \
      "$home/Pictures/2024 Summer" "$home/Pictures" "$home/Music" > "$home/data/Dravisk/MediaDetect.cfg" ;;
  watchedlong)
    # The tree's keys from its first folder down to Pictures, opened, and its one folder.
    keys='alt+f w Down Down Down Down Down Down Right Down'
    deep="$home/Pictures/2024 Summer holiday by the sea, the long walk along the cliffs"
    mkdir -p "$deep" "$home/Music" "$home/Documents"
    convert -seed 7 -size 480x360 plasma: -blur 0x2 "$deep/IMG_2001.jpg"
    printf '[Main]\nTotal=1\n[Node0]\nPath=%s\nStatus=2\n' "$home/Pictures" > "$home/data/Dravisk/MediaDetect.cfg" ;;
  watchedroots)
    keys='alt+f w'
    mkdir -p "$home/Pictures/2024 Summer" "$home/Videos" "$home/Music" "$home/Documents" "$home/Desktop" "$home/config"
    convert -seed 7 -size 480x360 plasma: -blur 0x2 "$home/Pictures/2024 Summer/IMG_2001.jpg"
    for d in PICTURES VIDEOS MUSIC DOCUMENTS DESKTOP; do
      name=$(echo "$d" | sed 's/.*/\L&/; s/^./\U&/')
      printf 'XDG_%s_DIR="$HOME/%s"\n' "$d" "$name"
    done > "$home/config/user-dirs.dirs"
    printf '[Main]\nTreeSelPath=%s\nTotal=2\n[Node0]\nPath=%s\nStatus=2\n[Node1]\nPath=%s\nStatus=1\n' \
      "$home/Pictures/2024 Summer" "$home/Pictures" "$home/Music" > "$home/data/Dravisk/MediaDetect.cfg" ;;
  watchedempty|watchedrenamed)
    watched="$home/Pictures/Watched"
    mkdir -p "$watched"
    for i in 1 2 3 4 5 6; do convert -seed "$((i + 60))" -size 640x480 plasma: -blur 0x3 "$watched/IMG_$((6000 + i)).jpg"; done
    printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\n' > "$home/data/Dravisk/Main.cfg"
    printf '[Main]\nTotal=1\n[Node0]\nPath=%s\nStatus=2\n' "$watched" > "$home/data/Dravisk/MediaDetect.cfg"
    # Once the start's comparison took the pictures in: the folder goes and comes back empty.
    printf 'for n in $(seq 1 120); do grep -q "Import: finished" %q 2>/dev/null && break; sleep 0.5; done; sleep 3\n' \
      "$home/data/Dravisk/trace.txt" > "$home/after_shown.sh"
    if [ "$mode" = watchedrenamed ]; then
      printf 'mv %q %q; sleep 12\n' "$watched" "$home/Pictures/Watched, renamed to a long name beside the old one" \
        >> "$home/after_shown.sh"
    else
      printf 'mv %q %q; sleep 2; mkdir -p %q; sleep 12\n' "$watched" "$home/moved-away" "$watched" >> "$home/after_shown.sh"
    fi ;;
  importresume)
    mkdir -p "$home/Pictures/2024 Autumn"
    for i in 1 2 3 4 5 6; do convert -seed "$((i + 70))" -size 640x480 plasma: -blur 0x3 "$home/Pictures/2024 Autumn/IMG_$((7000 + i)).jpg"; done
    printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\n' > "$home/data/Dravisk/Main.cfg"
    printf '[AddMedia]\nImporting=1\nFileName=\n' > "$home/data/Dravisk/log.cfg"
    ls -d "$home/Pictures/2024 Autumn"/*.jpg > "$home/data/Dravisk/ImportList.txt" ;;
  watchedburst|watchedreplug)
    watched="$home/Pictures/Watched"
    [ "$mode" = watchedreplug ] && watched="$home/Disk/Photos"
    printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\n' > "$home/data/Dravisk/Main.cfg"
    printf '[Main]\nTotal=1\n[Node0]\nPath=%s\nStatus=2\n' "$watched" > "$home/data/Dravisk/MediaDetect.cfg"
    incoming="$home/incoming"
    mkdir -p "$incoming"
    if [ -n "${SHOT_MEDIA:-}" ]; then
      cp "$(realpath "$SHOT_MEDIA")"/*.[jJ][pP][gG] "$incoming/"
    else
      for i in 1 2 3 4 5 6; do convert -seed "$((i + 40))" -size 640x480 plasma: -blur 0x3 "$incoming/IMG_$((4000 + i)).jpg"; done
    fi
    if [ "$mode" = watchedburst ]; then
      mkdir -p "$watched"
      # Run once the window shows: the copies, then time for the window to take them in.
      printf 'n=0; for i in $(seq 1 50); do for f in %q/*; do n=$((n + 1)); cp "$f" %q/IMG_$((5000 + n)).jpg; done; done; sleep 12\n' \
        "$incoming" "$watched" > "$home/after_shown.sh"
    else
      printf 'mkdir -p %q; mv %q %q; sleep 25\n' "$home/Disk" "$incoming" "$watched" > "$home/after_shown.sh"
    fi ;;
  scanskipped)
    keys='alt+f w Return'
    mkdir -p "$home/Pictures/2024 Summer" "$home/Music"
    convert -seed 7 -size 480x360 plasma: -blur 0x2 "$home/Pictures/2024 Summer/IMG_2001.jpg"
    convert -seed 8 -size 200x150 plasma: -blur 0x2 "$home/Pictures/2024 Summer/Thumb_2002.jpg"
    convert -seed 9 -size 640x480 plasma: -blur 0x2 "$home/whole.jpg"
    head -c $(( $(stat -c %s "$home/whole.jpg") * 3 / 5 )) "$home/whole.jpg" > "$home/Pictures/2024 Summer/IMG_2003.jpg"
    # One second of 8 kHz mono silence.
    { printf 'RIFF\xa4\x3e\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00data\x80\x3e\x00\x00'
      head -c 16000 /dev/zero; } > "$home/Music/Jingle.wav"
    # Both folders to import once: the start's comparison of watched folders takes nothing first.
    printf '[Main]\nTreeSelPath=%s\nTotal=2\n[Node0]\nPath=%s\nStatus=1\n[Node1]\nPath=%s\nStatus=1\n' \
      "$home/Pictures/2024 Summer" "$home/Pictures" "$home/Music" > "$home/data/Dravisk/MediaDetect.cfg" ;;
  facetags) printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\nShowAutoTag2=0\n' > "$home/data/Dravisk/Main.cfg" ;;
  fix) printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\nFixIndex=2\nCropSize=1\n' > "$home/data/Dravisk/Main.cfg" ;;
  fixeffects) printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\nFixIndex=6\n' > "$home/data/Dravisk/Main.cfg" ;;
  fixredeye|fixredeyeband|fixredeyelids|fixredeyebig|fixstripask) printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\nFixIndex=5\n' > "$home/data/Dravisk/Main.cfg" ;;
  getphotos|getphotosscanner)
    # The dialog lists and previews the devices before the label is typed.
    keys='alt+f c shift shift shift shift shift P a r t y'
    [ "$mode" = getphotosscanner ] && keys='alt+f c shift shift shift shift shift shift+Tab Down shift shift shift shift shift'
    camera="${SHOT_MEDIA:+$(realpath "$SHOT_MEDIA")}"
    if [ -z "$camera" ]; then
      camera="$home/camera"
      mkdir -p "$camera/DCIM/100TAVEL"
      for i in 1 2 3 4 5 6 7; do
        convert -seed "$((i + 40))" -size 640x480 plasma: -blur 0x3 "$camera/DCIM/100TAVEL/IMG_$((3000 + i)).jpg"
      done
    fi
    mkdir -p "$home/sane" && echo test > "$home/sane/dll.conf"
    export TAVELOR_CAMERA_FOLDERS="$camera" SANE_CONFIG_DIR="$home/sane" ;;
  importdialog)
    keys='alt+f i P i c t u r e s Return shift+Tab ctrl+a'
    mkdir -p "$home/Pictures/2024 Summer"
    if [ -n "${SHOT_MEDIA:-}" ]; then
      ln -s "$(realpath "$SHOT_MEDIA")" "$home/Pictures/Media"
    fi
    for i in 1 2 3 4 5; do
      convert -seed "$((i + 60))" -size 640x480 plasma: -blur 0x3 "$home/Pictures/IMG_$((4000 + i)).jpg"
      convert -seed "$((i + 70))" -size 640x480 plasma: -blur 0x3 "$home/Pictures/2024 Summer/IMG_$((4100 + i)).jpg"
    done ;;
  secondstart) printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\nMainWndWidth=4000\nMainWndHeight=4000\n' > "$home/data/Dravisk/Main.cfg" ;;
  slideshowsize) printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\n[Enjoy]\nDisplaySize=0\n' > "$home/data/Dravisk/Main.cfg" ;;
  webcolour) printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\n[WebSetting]\nBackgroundColor=40,110,60\n' > "$home/data/Dravisk/Main.cfg" ;;
  albumdamaged)
    seed="$(dirname "$0")/../../Data/Config0/VuzaRud.cfg"
    head -c "$(( $(grep -bo 'Rect3=' "$seed" | head -n 1 | cut -d: -f1) + 12 ))" "$seed" > "$home/data/Dravisk/VuzaRud.cfg" ;;
  lockunusable) ln -s Library.lock "$home/data/Dravisk/Library.lock" ;;
  libraryaway) ln -s "$home/media disk/Library/Tag.tab" "$home/data/Dravisk/Tag.tab" ;;
  savecutshort)
    # A library of the template's tags whose backup is the same; the journal of a save that put its
    # tag table in place (the same bytes) and was to write a media table, whose new file is gone.
    mkdir -p "$home/data/Dravisk/Backup"
    cp "$build/bin/Data/DefaultTag0.tab" "$home/data/Dravisk/Tag.tab"
    cp "$build/bin/Data/DefaultTag0.tab" "$home/data/Dravisk/Backup/Tag.tab"
    python3 - "$home/data/Dravisk" <<'PYTHON'
import struct, sys
folder = sys.argv[1]
def digest(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h
tags = open(folder + "/Tag.tab", "rb").read()
entries = [(folder + "/Tag.tab", folder + "/.Tag.tab.999999.1.tmp", len(tags), digest(tags)),
           (folder + "/Media.hmd", folder + "/.Media.hmd.999999.2.tmp", 300, digest(b"gone"))]
out = b"TvSaveJ2" + struct.pack("<I", len(entries))
for target, temp, size, value in entries:
    out += struct.pack("<QQ", size, value)
    for path in (target, temp):
        out += struct.pack("<I", len(path.encode())) + path.encode()
open(folder + "/Save.journal", "wb").write(out)
PYTHON
    ;;
  savecutshortrefused)
    # A library of the template's tags; the journal of a save that wrote a new tag table and was to
    # write a media table, whose new file is a link to a file elsewhere.
    cp "$build/bin/Data/DefaultTag0.tab" "$home/data/Dravisk/Tag.tab"
    { cat "$build/bin/Data/DefaultTag0.tab"; printf 'new'; } > "$home/data/Dravisk/.Tag.tab.999999.1.tmp"
    printf 'notes\n' > "$home/notes.txt"
    ln -s "$home/notes.txt" "$home/data/Dravisk/.Media.hmd.999999.2.tmp"
    python3 - "$home/data/Dravisk" <<'PYTHON'
import struct, sys
folder = sys.argv[1]
def digest(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h
tags = open(folder + "/.Tag.tab.999999.1.tmp", "rb").read()
entries = [(folder + "/Tag.tab", folder + "/.Tag.tab.999999.1.tmp", len(tags), digest(tags)),
           (folder + "/Media.hmd", folder + "/.Media.hmd.999999.2.tmp", 6, digest(b"notes\n"))]
out = b"TvSaveJ2" + struct.pack("<I", len(entries))
for target, temp, size, value in entries:
    out += struct.pack("<QQ", size, value)
    for path in (target, temp):
        out += struct.pack("<I", len(path.encode())) + path.encode()
open(folder + "/Save.journal", "wb").write(out)
PYTHON
    ;;
  damagedsettings)
    printf '[Main]\nTotal=2147483647\n' > "$home/data/Dravisk/MediaDetect.cfg"
    printf '[AddMedia]\nImporting=1\nFileName=/%s\n' "$(head -c 100000 /dev/zero | tr '\0' x)" > "$home/data/Dravisk/log.cfg" ;;
  menu=*)
    # Where each popup's entry of the English menu bar stands, in pixels from the window's left edge.
    entries=(14 50 104 146 192 242 290)
    open_menu=${entries[${mode#menu=}]} ;;
esac
{ [ "$mode" = burndialog ] || [ "$mode" = authordialog ]; } && export TAVELOR_BURN_TEST_DRIVE="$home/disc.iso"
[ "$mode" = burnvcd ] && export TAVELOR_BURN_TEST_DRIVE="$home/disc.bin"
[ "$mode" = mediaexportdisc ] && export TAVELOR_BURN_TEST_DRIVE="$home/disc.iso"
# Every start but the first-start one is a later start: the welcome pages do not come.
[ -f "$home/data/Dravisk/Main.cfg" ] || [ "$mode" = welcome ] ||
  printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\n' > "$home/data/Dravisk/Main.cfg"
arguments=""
second=""
if [ "$mode" = secondstart ] || [ "$mode" = skipped ]; then
  pictures="$home/Pictures/2024-07-14 Summer holiday"
  mkdir -p "$pictures"
  for i in 1 2 3; do
    convert -seed "$i" -size 480x360 plasma: -blur 0x2 "$pictures/IMG_$((1000 + i)).jpg"
  done
  if [ "$mode" = skipped ]; then
    printf '\0\0\0\30ftypisom' > "$home/Pictures/Beach.mp4"
    arguments="'$pictures' '$home/Pictures/Beach.mp4'"
  else
    second="'$pictures/IMG_1001.jpg'"
  fi
fi
# The modes that start with imported pictures and then click their way to what they show.
album=
case "$mode" in album|album2|albumdialog|albumpopup|albumcolour|albumkeys|albumtemplatebg|albummissing) album=1 ;; esac
case "$mode" in browse|contextmenu|tree|tags|search|album|album2|albummissing|printsingle|printprogress|albumkeys|albumdialog|albumpopup|albumcolour|slideshow*|edit|editmenu|fix|fixeffects|collection|showmenu|tagedit|calendar|print|printalbum|printcrop|printcaptions) pictures_first=1 ;; *) pictures_first=0 ;; esac
case "$mode" in tagdrag|calendarzh) pictures_first=1 ;; esac
case "$mode" in fixfrommenu|menuprint|menustoryboard) pictures_first=1 ;; esac
after_keys=
tag_drag=
tag_tick=
program_locale=
case "$mode" in details) pictures_first=1 ;; esac
post_click=
case "$mode" in webalbum|webalbumpage|webcolour|webplates|albumtemplatebg) pictures_first=1 ;; esac
case "$mode" in mediaexport|mediaexportdisc) pictures_first=1 ;; esac
case "$mode" in picturesearch) pictures_first=1 ;; esac
case "$mode" in infodetails|infocamera|infomusic|viewlayout|fieldicons|fixback) pictures_first=1 ;; esac
case "$mode" in albumpicturemenu|albumdamaged) pictures_first=1; album=1 ;; esac
case "$mode" in viewsort|rotateask|rotatecut|tagsuntick|ctrlikey|namebreak|calendarempty|renamecount) pictures_first=1 ;; esac
case "$mode" in fixescape|greyreason|webfields|webtemplate|batchpages|emailpages|yearcalendar|facetags) pictures_first=1 ;; esac
case "$mode" in emf) pictures_first=1 ;; esac
case "$mode" in orientedit|editescape|printescape|fixredeye|fixredeyeband|fixredeyelids|fixredeyebig|fixkeyescape|fixstripask) pictures_first=1 ;; esac
case "$mode" in editstrip|tipslegend) pictures_first=1 ;; esac
post_drag=
# "rotateask" needs pictures whose height ends inside a block.
picture_size=640x480
[ "$mode" = rotateask ] && picture_size=640x477
web_title=
web_button=
post_hover=
web_theme=
web_theme_scroll=
if [ "$pictures_first" = 1 ]; then
  if [ "$mode" = emf ]; then
    # Enhanced metafiles written by another program, in a folder named on the command line.
    mkdir -p "$home/Pictures/Drawings"
    cp "$(dirname "$0")"/../../tests/fixtures/emf/*.emf "$home/Pictures/Drawings/"
    arguments="$arguments '$home/Pictures/Drawings'"
  elif [ -n "${SHOT_MEDIA:-}" ]; then
    arguments="'$(realpath "$SHOT_MEDIA")'"
  else
    n=0
    for folder in "2024-07-14 Summer holiday" "2024-09-02 Mountains" "2024-12-24 Christmas"; do
      mkdir -p "$home/Pictures/$folder"
      for i in $(seq 1 9); do
        n=$((n + 1))
        convert -seed "$n" -size "$picture_size" plasma: -blur 0x3 "$home/Pictures/$folder/IMG_$((1000 + n)).jpg"
        # Without EXIF dates the file times date the pictures: a day each from the folder's date on.
        touch -d "${folder%% *} +$((i / 2)) days 12:00" "$home/Pictures/$folder/IMG_$((1000 + n)).jpg"
      done
      arguments="$arguments '$home/Pictures/$folder'"
    done
    if [ "$mode" = fixredeyelids ] || [ "$mode" = fixstripask ]; then
      # Skin, the whites, brown irises and red pupils of radius 20 with a catch light, seen through
      # openings 24 pixels high: the lids hide a fifth of each pupil at the top and at the bottom.
      for i in $(seq 1 9); do
        file="$home/Pictures/2024-07-14 Summer holiday/IMG_$((1000 + i)).jpg"
        convert -size "$picture_size" xc:'#e8b796' \
          \( -size "$picture_size" xc:'#f2eee8' -fill '#70482f' -draw 'circle 220,240 254,240' \
             -draw 'circle 420,240 454,240' -fill '#d02a2c' -draw 'circle 220,240 240,240' \
             -draw 'circle 420,240 440,240' -fill white -draw 'circle 214,236 217,236' -draw 'circle 414,236 417,236' \) \
          \( -size "$picture_size" xc:black -fill white -draw 'ellipse 220,240 75,12 0,360' \
             -draw 'ellipse 420,240 75,12 0,360' \) \
          -composite -blur 0x1 -quality 90 "$file"
        touch -d "2024-07-14 +$((i / 2)) days 12:00" "$file"
      done
    fi
    if [ "$mode" = fixredeyebig ]; then
      # Skin, the white, a brown iris of radius 110 and a red pupil of radius 75 with a catch light.
      for i in $(seq 1 9); do
        file="$home/Pictures/2024-07-14 Summer holiday/IMG_$((1000 + i)).jpg"
        convert -size "$picture_size" xc:'#e8b796' -fill '#f2eee8' -draw 'ellipse 320,240 200,125 0,360' \
          -fill '#70482f' -draw 'circle 320,240 430,240' -fill '#d02a2c' -draw 'circle 320,240 395,240' \
          -fill white -draw 'circle 300,220 310,220' -blur 0x1 -quality 90 "$file"
        touch -d "2024-07-14 +$((i / 2)) days 12:00" "$file"
      done
    fi
    if [ "$mode" = fixredeyeband ]; then
      for i in $(seq 1 9); do
        file="$home/Pictures/2024-07-14 Summer holiday/IMG_$((1000 + i)).jpg"
        convert "$file" -fill '#c81e1e' -draw 'rectangle 0,200 639,279' "$file"
        touch -d "2024-07-14 +$((i / 2)) days 12:00" "$file"
      done
    fi
    # A name across a line break, as a file name may be.
    [ "$mode" = namebreak ] && mv "$home/Pictures/2024-07-14 Summer holiday/IMG_1001.jpg" \
      "$home/Pictures/2024-07-14 Summer holiday/Lake"$'\n'"at dawn.jpg"
    if [ "$mode" = orientedit ]; then
      # Without the tags the mode would show plain pictures and prove nothing.
      command -v exiftool >/dev/null || { echo "orientedit needs exiftool (scripts/packages.txt)" >&2; exit 1; }
      # The first folder's pictures stored turned the inverse way of what their tag says (6 and 8
      # in turn), so that they show upright.
      for i in $(seq 1 9); do
        file="$home/Pictures/2024-07-14 Summer holiday/IMG_$((1000 + i)).jpg"
        turn="270 6"
        [ $((i % 2)) = 0 ] && turn="90 8"
        convert -size "$picture_size" gradient:skyblue-"$(sed -n "${i}p" <<< $'darkgreen\nsienna\nnavy\nolive\npurple\nteal\nmaroon\ngray30\ndarkorange')" \
          -gravity north -pointsize 150 -fill white -annotate +0+20 "UP $i" -rotate "${turn% *}" "$file"
        exiftool -q -overwrite_original -n -Orientation="${turn#* }" "$file"
        touch -d "2024-07-14 +$((i / 2)) days 12:00" "$file"
      done
    fi
  fi
  # Clicks on thumbnails of the first rows: one, then two more with Ctrl.
  clicks='340 230 - 740 230 ctrl 540 400 ctrl'
  [ "$mode" = emf ] && clicks='340 230 -'
  if [ "$mode" = tree ]; then
    if [ -z "${SHOT_MEDIA:-}" ] && command -v ffmpeg >/dev/null; then
      ffmpeg -loglevel error -f lavfi -i testsrc=duration=2:size=320x240:rate=25 -c:v mpeg1video -f mpeg \
        "$home/Pictures/2024-09-02 Mountains/Climb.mpg"
    fi
    # The second folder of the tree below the root, which holds the video.
    clicks="${SHOT_TREE_CLICK:-90 193} -"
  elif [ "$mode" = tags ]; then
    # The Tags tab, then the check box of the first tag of the panel (below the tag bar).
    clicks="${SHOT_TAGS_CLICK:-160 88 - 60 162} -"
  elif [ "$mode" = search ]; then
    # The Search button of the list's tool bar, then the words typed into the pane.
    clicks='404 83 -'
    keys="${SHOT_SEARCH_KEYS:-m o u n t a i n s Return}"
  elif [ "$mode" = picturesearch ]; then
    # A thumbnail, the Search button and the pane's "By picture", then the thumbnail dragged onto
    # the drop area below them, which searches at once.
    clicks='340 230 - 404 83 -'
    post_click="${SHOT_BY_PICTURE_CLICK:-160 148}"
    tag_drag="${SHOT_PICTURE_DRAG:-340 230 110 178}"
  elif [ "$mode" = tagsuntick ]; then
    # As "tags", then the same box again (half a second later: a click of its own).
    clicks="${SHOT_TAGS_CLICK:-160 88 - 60 162} - ${SHOT_TAGS_BOX:-60 162} -"
  elif [ "$mode" = ctrlikey ]; then
    clicks='340 230 -'
    keys='ctrl+i'
  elif [ "$mode" = viewsort ]; then
    # A thumbnail, then View > Sort By > Name from the menu bar: the list sorted, the item marked
    # (the menu opened again for the screenshot).
    clicks='340 230 -'
    keys='alt+v s Down Return alt+v s'
  elif [ "$mode" = facetags ]; then
    # A portrait beside the plasma pictures, then Library > Find Faces and Scenes.
    portrait=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
    if [ -z "${SHOT_MEDIA:-}" ] && [ -f "$portrait" ]; then
      convert "$portrait" "$home/Pictures/2024-07-14 Summer holiday/Portrait.jpg"
    fi
    clicks='340 230 -'
    keys='alt+l Up Return'
  elif [ "$mode" = rotateask ]; then
    # A thumbnail, then Ctrl+R: the question before a turn that would encode the picture again.
    clicks='340 230 -'
    keys='ctrl+r'
  elif [ "$mode" = renamecount ]; then
    # The three thumbnails of the default clicks, then Edit > Rename.
    keys='alt+e n Return'
  elif [ "$mode" = rotatecut ]; then
    # Three thumbnails of the first folder (cut short and whole ones), then Ctrl+R.
    clicks='340 230 - 540 230 ctrl 740 230 ctrl'
    keys='ctrl+r'
  elif [ "$mode" = contextmenu ]; then
    clicks='340 230 - 340 230 right'
    keys='Up Right'
  elif [ "$mode" = fixfrommenu ]; then
    # The third row of the selection menu.
    clicks='340 230 - 340 230 right'
    keys="${SHOT_FIXMENU_KEYS:-Down Down Down Return}"
  elif [ "$mode" = menuprint ] || [ "$mode" = menustoryboard ]; then
    # Print (the ninth row of the selection menu) or Add to Storyboard (the fourth).
    clicks='340 230 - 340 230 right'
    keys='Down Down Down Down Return'
    [ "$mode" = menuprint ] && keys='Down Down Down Down Down Down Down Down Down Return'
  elif [ "$mode" = edit ] || [ "$mode" = fix ] || [ "$mode" = fixeffects ] || [ "$mode" = fixback ] ||
    [ "$mode" = fixescape ] || [ "$mode" = orientedit ] || [ "$mode" = editescape ] || [ "$mode" = fixredeye ] ||
    [ "$mode" = fixredeyeband ] || [ "$mode" = fixredeyelids ] || [ "$mode" = fixkeyescape ] || [ "$mode" = editmenu ] ||
    [ "$mode" = fixstripask ] || [ "$mode" = fixredeyebig ]; then
    # A thumbnail, then the Edit button of the list's tool bar; Fix at the right end of the edit bar.
    clicks="340 230 - ${SHOT_EDIT_CLICK:-275 83} -"
    [ "$mode" = edit ] || [ "$mode" = orientedit ] || [ "$mode" = editescape ] || [ "$mode" = editmenu ] ||
      clicks="$clicks ${SHOT_FIX_CLICK:-1205 83} -"
    # The picture's middle with the right button (SHOT_ZOOM_CLICK: a click before it, such as a
    # tool bar zoom).
    [ "$mode" = editmenu ] && clicks="$clicks ${SHOT_ZOOM_CLICK:-} ${SHOT_ZOOM_CLICK:+-} ${SHOT_CANVAS_CLICK:-800 420} right"
    # The back pane's Back, over the left of the top bar (below the menu bar): its middle.
    { [ "$mode" = fixback ] || [ "$mode" = fixescape ]; } && clicks="$clicks ${SHOT_FIXBACK_CLICK:-56 42} -"
    { [ "$mode" = fixescape ] || [ "$mode" = editescape ] || [ "$mode" = fixkeyescape ]; } && keys='Escape'
    [ "$mode" = fixeffects ] && clicks="$clicks ${SHOT_EFFECT_CLICK:-120 420} -"
    # Across the band on the canvas: 100 picture pixels wide, above and below it.
    [ "$mode" = fixredeyeband ] && post_drag="${SHOT_REDEYE_DRAG:-620 300 720 440}"
    # The picture's 170,200 to 220,280 (its right edge through the left pupil's centre), then
    # 370,210 to 470,270 around the right eye.
    [ "$mode" = fixredeyelids ] && post_drag="${SHOT_REDEYE_DRAG:-606 307 654 384 798 317 894 375}"
    [ "$mode" = fixstripask ] && post_drag="${SHOT_REDEYE_DRAG:-798 317 894 375}"
    # The picture's 230,150 to 410,330: around the pupil.
    [ "$mode" = fixredeyebig ] && post_drag="${SHOT_REDEYE_DRAG:-664 259 837 432}"
  elif [ "${mode#slideshow}" != "$mode" ]; then
    # A thumbnail, then the Slideshow button of the main bar.
    clicks='340 230 - 160 45 -'
  elif [ "$mode" = collection ]; then
    # A thumbnail, then the collection bar's Group button.
    clicks="${SHOT_COLLECTION_CLICKS:-340 230 - 50 118 -}"
  elif [ "$mode" = showmenu ]; then
    # A thumbnail, then the collection bar's Show button.
    clicks="${SHOT_SHOW_CLICKS:-340 230 - 140 118 -}"
  elif [ "$mode" = tagedit ]; then
    # Three thumbnails, then the drop-down button of the Event box.
    clicks="${SHOT_TAGEDIT_CLICKS:-340 230 - 740 230 ctrl 540 400 ctrl 198 664 -}"
  elif [ "$mode" = greyreason ]; then
    # A click on the list's empty space and Ctrl+D leave nothing selected; then the Edit menu, the
    # pointer resting on its second item.
    clicks='700 700 -'
    keys='ctrl+d alt+e'
    post_hover="${SHOT_GREY_HOVER:-150 58}"
  elif [ "$mode" = batchpages ] || [ "$mode" = emailpages ]; then
    clicks='340 230 - 540 230 ctrl 740 230 ctrl 940 230 ctrl 340 400 ctrl 540 400 ctrl 740 400 ctrl 940 400 ctrl'
    if [ "$mode" = batchpages ]; then keys='alt+c b'; else keys='alt+c g'; fi
  elif [ "$mode" = yearcalendar ]; then
    clicks='340 230 -'
    keys='alt+l c y'
  elif [ "$mode" = calendar ] || [ "$mode" = calendarzh ] || [ "$mode" = calendarempty ]; then
    clicks='340 230 -'
    keys='alt+l c m'
    [ "$mode" = calendarzh ] && program_locale='zh_CN.UTF-8'
  elif [ "$mode" = tagdrag ]; then
    # The second thumbnail alone selected and the Tags tab, then the "Family" row (no imported
    # picture has it) dragged onto that thumbnail and its box ticked.
    clicks="540 230 - ${SHOT_TAGS_TAB:-160 88} -"
    tag_drag="${SHOT_TAG_DRAG:-150 260 540 230}"
    tag_tick="${SHOT_TAG_TICK:-60 260}"
  elif [ "$mode" = print ] || [ "$mode" = printalbum ] || [ "$mode" = printcrop ] || [ "$mode" = printcaptions ] ||
    [ "$mode" = printescape ] || [ "$mode" = printsingle ] || [ "$mode" = printprogress ]; then
    # Eight thumbnails (a click, then Ctrl+clicks) and the print command of the Create menu.
    clicks='340 230 - 540 230 ctrl 740 230 ctrl 940 230 ctrl 340 400 ctrl 540 400 ctrl 740 400 ctrl 940 400 ctrl'
    if [ "$mode" = printalbum ] || [ "$mode" = printcrop ]; then keys='alt+c p a'; else keys='alt+c p c'; fi
    # The print settings' "Crop to fill", or the contact sheet's "Caption lines...".
    [ "$mode" = printcrop ] && post_click="${SHOT_CROP_CLICK:-150 341}"
    [ "$mode" = printcaptions ] && post_click="${SHOT_CAPTIONS_CLICK:-110 292}"
    # On the album page: a picture, a second with Shift, then both dragged down and right.
    [ "$mode" = printalbum ] && after_keys="${PRINT_ALBUM_CLICKS:-600 300 640 420}"
    [ "$mode" = printescape ] && keys="$keys Escape"
    # Single Pictures, then its 4" x 6" size.
    { [ "$mode" = printsingle ] || [ "$mode" = printprogress ]; } && keys='alt+c p s' && post_click="${SHOT_SIZE_CLICK:-22 265}"
  elif [ "$mode" = infodetails ] || [ "$mode" = infocamera ] || [ "$mode" = infomusic ]; then
    # A thumbnail, then View > Information Panel and the panel's entry.
    clicks='340 230 -'
    case "$mode" in infodetails) keys='alt+v i d' ;; infocamera) keys='alt+v i c' ;; *) keys='alt+v i m' ;; esac
  elif [ "$mode" = viewlayout ]; then
    clicks='340 230 -'
    keys='alt+v l 2'
  elif [ "$mode" = fieldicons ]; then
    # "Field Icons" shares its key with "Information Panel": the second press reaches it.
    clicks='340 230 -'
    keys='alt+v i i Return'
  elif [ "$mode" = details ]; then
    # A thumbnail, the layout button, its menu's third layout (Details), then twice the Date taken
    # column's title: the list by date, latest first.
    clicks='340 230 - 473 81 -'
    keys='Down Down Down Return'
    post_click="${SHOT_DETAILS_COLUMN:-640 112 640 112}"
  elif [ "$mode" = webalbum ] || [ "$mode" = webalbumpage ] || [ "$mode" = webfields ] || [ "$mode" = webtemplate ] ||
    [ "$mode" = webcolour ] || [ "$mode" = webplates ]; then
    [ "$mode" = webplates ] && SHOT_WEB_THEME=${SHOT_WEB_THEME:-Side}
    # Eight thumbnails and the web album command of the Create menu; then the title typed.
    clicks='340 230 - 540 230 ctrl 740 230 ctrl 940 230 ctrl 340 400 ctrl 540 400 ctrl 740 400 ctrl 940 400 ctrl'
    keys='alt+c w'
    web_title="${SHOT_WEB_TITLE:-Ann & Bob's Côte d'Azur}"
    # The settings' buttons below the connection speed.
    [ "$mode" = webfields ] && web_button="${SHOT_WEB_FIELDS_CLICK:-115 650}"
    [ "$mode" = webtemplate ] && web_button="${SHOT_WEB_TEMPLATE_CLICK:-115 678}"
    if [ -n "${SHOT_WEB_THEME:-}" ]; then
      # The theme's row of the list (its place in Theme.cfg): rows are 17 pixels apart from 106; the
      # last two are reached by scrolling the list to its end first, where the last row stands at 259.
      theme_row=$(awk -v name="$SHOT_WEB_THEME" -F= '/^\[Template[0-9]+\]/ { n = substr($0, 10) + 0 }
        $1 == "Name" && $2 == name { print n; exit }' "$(dirname "$0")/../../Data/WebTemplate/Theme.cfg")
      [ -n "$theme_row" ] || { echo "no web album theme named '$SHOT_WEB_THEME' in Data/WebTemplate/Theme.cfg" >&2; exit 1; }
      if [ "$theme_row" -le 9 ]; then
        web_theme="${SHOT_WEB_THEME_CLICK:-60 $((106 + 17 * theme_row))}"
      else
        web_theme_scroll=1
        web_theme="${SHOT_WEB_THEME_CLICK:-60 $((259 - 17 * (11 - theme_row)))}"
      fi
    fi
  elif [ "$mode" = mediaexport ] || [ "$mode" = mediaexportdisc ]; then
    # Eight thumbnails and the export command of the Create menu.
    clicks='340 230 - 540 230 ctrl 740 230 ctrl 940 230 ctrl 340 400 ctrl 540 400 ctrl 740 400 ctrl 940 400 ctrl'
    keys='alt+c x'
  elif [ "$mode" = editstrip ]; then
    # Edit mode in the wide pane (the strip on the left), then the bar right of the strip dragged
    # 80 pixels to the right: a wider strip of two columns.
    clicks="340 230 - ${SHOT_EDIT_CLICK:-275 83} -"
    post_drag="${SHOT_STRIP_DRAG:-193 400 273 400}"
  elif [ "$mode" = tipslegend ]; then
    # The Tags tab alone: the tips panel's legend of the marks on thumbnails below the tags.
    clicks="${SHOT_TAGS_TAB:-160 88} -"
  elif [ -n "$album" ]; then
    # The Browse button, its menu's Art album entry, then a picture of the page.
    clicks="${ALBUM_CLICKS:-244 83 - 283 130 - 600 300 -}"
    [ "$mode" = album2 ] && clicks="$clicks ${ALBUM2_CLICKS:-278 120 - 379 470 - 374 120 - 378 473 -}"
    { [ "$mode" = albumdialog ] || [ "$mode" = albumtemplatebg ]; } && clicks="$clicks 278 120 - 470 770 -"
    [ "$mode" = albumpicturemenu ] && clicks="$clicks ${ALBUM_PICTURE_MENU_CLICK:-600 300 right}"
    # All Media first, so that the pages hold the media of every folder; then Right and Down.
    if [ "$mode" = albumkeys ]; then
      clicks="${SHOT_ROOT_CLICK:-85 142} - $clicks"
      keys='Right Down'
    fi
    # The dialog's edge check box, then its colour button beside "Edge in its colour".
    [ "$mode" = albumcolour ] && clicks="$clicks 278 120 - 470 770 - ${ALBUM_COLOUR_CLICKS:-765 410 - 975 469 -}"
  fi
fi
if [ "$story_pane" = storymusic ]; then
  # Two sound files in the audio album, the first one checked.
  mkdir -p "$home/Music"
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=20" "$home/Music/Morning walk.wav"
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=660:duration=30" "$home/Music/Evening by the lake.wav"
  printf '[Main]\nTotal=2\nNodes=0,\n[Audio0]\nPath=%s\nDuration=20000\n[Audio1]\nPath=%s\nDuration=30000\n' \
    "$home/Music/Morning walk.wav" "$home/Music/Evening by the lake.wav" > "$home/data/Dravisk/AudioAlbum.cfg"
fi
if [ "$story_pane" = storymusicmissing ]; then
  # Three songs, the second and third ticked; the second one's file is not there.
  mkdir -p "$home/Music"
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=20" "$home/Music/Morning walk.wav"
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=660:duration=30" "$home/Music/Evening by the lake.wav"
  printf '[Main]\nTotal=3\nNodes=1,2,\n[Audio0]\nPath=%s\nDuration=20000\n[Audio1]\nPath=%s\nDuration=15000\n[Audio2]\nPath=%s\nDuration=30000\n' \
    "$home/Music/Morning walk.wav" "$home/Music/Gone song.wav" "$home/Music/Evening by the lake.wav" \
    > "$home/data/Dravisk/AudioAlbum.cfg"
fi
if [ -n "$export_music" ]; then
  # Two songs of the audio album, both checked: the first a WAV whose header says 2^31 Hz.
  mkdir -p "$home/Music"
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=20" "$home/Music/Morning walk.wav"
  python3 -c 'import struct, sys
rate, data = 2 ** 31, 44100 * 2
sys.stdout.buffer.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " +
    struct.pack("<IHHIIHH", 16, 1, 1, rate, (rate * 2) % 2 ** 32, 2, 16) + b"data" + struct.pack("<I", data) + bytes(data))' \
    > "$home/Music/Broken rate.wav"
  printf '[Main]\nTotal=2\nNodes=0,1,\n[Audio0]\nPath=%s\nDuration=10000\n[Audio1]\nPath=%s\nDuration=20000\n' \
    "$home/Music/Broken rate.wav" "$home/Music/Morning walk.wav" > "$home/data/Dravisk/AudioAlbum.cfg"
fi
if [ -n "$export_missing" ]; then
  # Two songs of the audio album, both checked; the first one's file goes once the editor is open.
  mkdir -p "$home/Music"
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=10" "$home/Music/Gone song.wav"
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=660:duration=20" "$home/Music/Morning walk.wav"
  printf '[Main]\nTotal=2\nNodes=0,1,\n[Audio0]\nPath=%s\nDuration=10000\n[Audio1]\nPath=%s\nDuration=20000\n' \
    "$home/Music/Gone song.wav" "$home/Music/Morning walk.wav" > "$home/data/Dravisk/AudioAlbum.cfg"
fi
if [ "$story_pane" = storymusicadd ]; then
  # A text file named as a song, for the music tab's Add...
  mkdir -p "$home/Music"
  printf 'Shopping list: bread, milk, tea.\n' > "$home/Music/Notes.wav"
fi
if [ "$mode" = storystrip ] || [ "$mode" = storyeditor ] || [ "$mode" = storyframe ] || [ "$mode" = exportdialog ] ||
  [ "$mode" = exportsize ] || [ "$mode" = exportprogress ] || [ "$mode" = albumview ] || [ "$mode" = burndialog ] || [ "$mode" = burnvcd ] ||
  [ "$mode" = authordialog ]; then
  if [ -n "${SHOT_MEDIA:-}" ]; then
    arguments="'$(realpath "$SHOT_MEDIA")'"
  else
    story="$home/Pictures/2024-07-14 Summer holiday"
    mkdir -p "$story"
    for i in 1 2 3 4 5 6; do
      convert -seed "$((i + 20))" -size 640x480 plasma: -blur 0x3 "$story/IMG_$((2000 + i)).jpg"
    done
    ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -c:v mpeg1video -q:v 3 \
      "$story/MOV_2007.mpg"
    arguments="'$story'"
  fi
fi
if [ "$mode" = piecerefused ]; then
  wide="$home/Videos/2024-08-11 Panorama"
  mkdir -p "$wide"
  ffmpeg -nostdin -loglevel error -threads 1 -f lavfi -i testsrc2=size=4112x96:rate=25:duration=6 -f lavfi \
    -i sine=frequency=440:sample_rate=48000:duration=6 -c:v mpeg4 -q:v 5 -c:a pcm_s16le "$wide/MOV_3101.avi"
  arguments="'$wide'"
fi
if [ "$mode" = videoedit ] || [ "$mode" = snapshotsettings ] || [ "$mode" = cellpreview ]; then
  if [ -n "${SHOT_MEDIA:-}" ]; then
    arguments="'$(realpath "$SHOT_MEDIA")'"
  else
    lake="$home/Videos/2024-08-10 Lake"
    mkdir -p "$lake"
    ffmpeg -nostdin -loglevel error -f lavfi -i "mandelbrot=size=640x360:rate=25" -t 8 -c:v mpeg1video -q:v 3 \
      "$lake/MOV_3001.mpg"
    ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25:duration=6 -c:v mpeg1video -q:v 3 \
      "$lake/MOV_3002.mpg"
    convert -seed 31 -size 640x480 plasma: -blur 0x3 "$lake/IMG_3003.jpg"
    touch -d '2024-08-10 10:00' "$lake/MOV_3001.mpg"
    touch -d '2024-08-10 11:00' "$lake/MOV_3002.mpg"
    touch -d '2024-08-10 12:00' "$lake/IMG_3003.jpg"
    arguments="'$lake'"
  fi
fi
# "fulldisk": the command line's 40 pictures imported on a disk that takes no file over 16 KB
# (a file-size limit): the library's save fails and the box counts what was kept.
file_limit=
if [ "$mode" = fulldisk ]; then
  pictures="$home/Pictures/2024-08-02 Lake"
  mkdir -p "$pictures"
  for i in $(seq 1 40); do
    convert -seed "$((i + 200))" -size 480x360 plasma: -blur 0x2 "$pictures/IMG_$((5000 + i)).jpg"
  done
  arguments="'$pictures'"
  file_limit=16
fi
if [ "$mode" = hwsproject ]; then
  maker="$build/bin/storyproject"
  [ -x "$maker" ] || { echo "no $maker: build the storyproject target first" >&2; exit 1; }
  story="$home/Pictures/2024-07-14 Summer holiday"
  mkdir -p "$story"
  for i in 1 2 3; do
    convert -seed "$((i + 80))" -size 640x480 plasma: -blur 0x3 "$story/IMG_$((5000 + i)).jpg"
  done
  "$maker" "$home/Summer.hws" "$story/IMG_5001.jpg" "$story/IMG_5002.jpg" "$story/IMG_5003.jpg"
  arguments="'$home/Summer.hws'"
fi
if [ "$mode" = importing ]; then
  pictures="$home/Pictures/2024-07-14 Summer holiday"
  mkdir -p "$pictures"
  for i in $(seq 1 40); do
    convert -seed "$i" -size 480x360 plasma: -blur 0x2 "$pictures/IMG_$((1000 + i)).jpg"
  done
  mkfifo "$home/Pictures/waiting.jpg"
  arguments="'$pictures' '$home/Pictures/waiting.jpg'"
fi
# The storyboard editor's panes, reached from the open editor with its tabs (window coordinates).
story_pane_steps() {
  local window=$2
  case "$1" in
    storysettings) xdotool mousemove --window "$window" 49 67 click 1 ;;
    storymusic) xdotool mousemove --window "$window" 124 67 click 1; sleep 1
      xdotool mousemove --window "$window" 120 150 click 1 ;;
    storymusicmissing) xdotool mousemove --window "$window" 124 67 click 1 ;;
    storymusicadd)
      # The music tab, its Add..., and the text file's path typed into the file dialog.
      xdotool mousemove --window "$window" 124 67 click 1; sleep 1
      xdotool mousemove --window "$window" ${SHOT_MUSIC_ADD:-60 100} click 1; sleep 2
      xdotool type --delay 20 "$HOME/Music/Notes.wav"; sleep 0.5
      xdotool key Return ;;
    storyeffects) xdotool mousemove --window "$window" 199 67 click 1; sleep 1
      xdotool mousemove --window "$window" 120 175 click 1 ;;
    storytransitions)
      # The second clip, the transitions tab, a transition picked and added in front of the clip.
      xdotool mousemove --window "$window" 308 549 click 1; sleep 1
      xdotool mousemove --window "$window" 347 67 click 1; sleep 1
      xdotool mousemove --window "$window" 120 235 click 1; sleep 0.5
      xdotool mousemove --window "$window" 255 438 click 1 ;;
    storytext)
      # The third clip, the text tab, a caption typed and attached to the clip.
      xdotool mousemove --window "$window" 488 549 click 1; sleep 1
      xdotool mousemove --window "$window" 270 67 click 1; sleep 1
      xdotool mousemove --window "$window" 200 268 click 1
      xdotool type --delay 40 'Summer by the lake'; sleep 0.5
      xdotool mousemove --window "$window" 255 438 click 1 ;;
    storyclipinfo)
      xdotool mousemove --window "$window" 128 549 click 1; sleep 1
      xdotool mousemove --window "$window" 128 549 click 3; sleep 1
      xdotool key Up Return ;;
    storyclipdouble)
      xdotool mousemove --window "$window" 128 549 click 1; sleep 1
      xdotool mousemove --window "$window" 128 549 click --repeat 2 --delay 60 1 ;;
    storysizerows)
      xdotool mousemove --window "$window" 128 549 click 1; sleep 1
      xdotool mousemove --window "$window" 1040 250 click 3; sleep 1
      xdotool key Down Down Return ;;
    storysnapshot)
      xdotool mousemove --window "$window" 128 549 click 1; sleep 1
      xdotool mousemove --window "$window" 1040 250 click 3; sleep 1
      xdotool key Up Return ;;
  esac
  sleep 3
}
# The window's shell below cannot inherit a function through xvfb-run: it reads it from a file.
declare -f story_pane_steps > "$home/story_steps.sh"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home" ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 ${screen}x24" bash -c "
  command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & sleep 1; }
  command -v xsetroot >/dev/null && xsetroot -solid '#3a6ea5'
  mkfifo '$home/ready'
  exec 3<>'$home/ready'
  ( ${file_limit:+ulimit -f $file_limit;} TAVELOR_READY_FD=3 ${program_locale:+LC_ALL=$program_locale} exec '$program' $arguments ) &
  pid=\$!
  # A start refused before its window, or told of its library before it, shows its box alone.
  if [ '$mode' = lockunusable ] || [ '$mode' = savecutshort ] || [ '$mode' = savecutshortrefused ] ||
     [ '$mode' = libraryaway ]; then sleep 6; else
    read -r -n 1 -t 120 <&3 || echo 'the window did not appear' >&2
  fi
  if [ '$mode' = importing ]; then
    for n in \$(seq 1 1200); do
      grep -q 'waiting.jpg' '$home/data/Dravisk/log.cfg' 2>/dev/null && break
      sleep 0.1
    done
  fi
  sleep 1
  [ -f '$home/after_shown.sh' ] && { sleep 3; bash '$home/after_shown.sh'; }
  if [ -n \"$second\" ]; then '$program' $second; sleep 3; fi
  [ '$mode' = skipped ] && sleep 4
  [ '$mode' = fulldisk ] && sleep 25
  if [ '$pictures_first' = 1 ]; then
    # The import's end, then a moment for the list to settle: a fixed wait was too short on a busy
    # machine, and the clicks then met the window still importing.
    for n in \$(seq 1 240); do
      grep -q 'Import: finished' '$home/data/Dravisk/trace.txt' 2>/dev/null && break
      sleep 0.5
    done
    sleep 4
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    set -- $clicks
    while [ \$# -ge 3 ]; do
      if [ \$3 = ctrl ]; then xdotool keydown ctrl; fi
      if [ \$3 = right ]; then button=3; else button=1; fi
      xdotool mousemove --window \$window \$1 \$2 click \$button
      if [ \$3 = ctrl ]; then xdotool keyup ctrl; fi
      sleep 0.5
      shift 3
    done
    sleep 1
    if [ '$mode' = rotatecut ]; then
      # Every other picture of the first folder cut short once in the library, as a copy that
      # stopped would leave it.
      for i in 1 3 5 7 9; do
        file='$home/Pictures/2024-07-14 Summer holiday/IMG_'\$((1000 + i)).jpg
        truncate -s \$((\$(stat -c %s \"\$file\") * 3 / 5)) \"\$file\"
      done
    fi
    if [ '$mode' = albummissing ]; then
      # The pictures' files gone, then a picture of the page pressed again: the marks come.
      rm -f '$home/Pictures'/*/IMG_*.jpg
      xdotool mousemove --window \$window ${SHOT_ALBUM_PICTURE:-600 300} click 1
      sleep 1
    fi
  fi
  if [ -n '$pre_click' ]; then
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    xdotool mousemove --window \$window $pre_click click 1
    sleep 1
  fi
  # In the window \$1, presses at (\$2, \$3) and carries the pointer in eight steps to (\$4, \$5), the
  # button held.
  carry() {
    xdotool mousemove --window \$1 \$2 \$3 mousedown 1
    sleep 0.3
    for step in 1 2 3 4 5 6 7 8; do
      xdotool mousemove --window \$1 \$((\$2 + (\$4 - \$2) * step / 8)) \$((\$3 + (\$5 - \$3) * step / 8))
      sleep 0.15
    done
  }
  if [ '$mode' = storystrip ] || [ '$mode' = storyeditor ] || [ '$mode' = storyframe ] || [ '$mode' = exportdialog ] ||
    [ '$mode' = exportsize ] || [ '$mode' = exportprogress ] || [ '$mode' = albumview ] || [ '$mode' = burndialog ] || [ '$mode' = burnvcd ] || [ '$mode' = authordialog ]; then
    sleep 12
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    # The thumbnails of the first two rows selected (a click, then Ctrl+clicks), then the
    # storyboard's Add.
    xdotool mousemove --window \$window 340 190 click 1
    for spot in '545 190' '750 190' '950 190' '1155 190' '340 355' '545 355'; do
      sleep 0.3
      xdotool keydown ctrl mousemove --window \$window \$spot click 1 keyup ctrl
    done
    sleep 1
    xdotool mousemove --window \$window 265 616 click 1
    sleep 3
    if [ -z \"\${SHOT_MEDIA:-}\" ]; then rm -f '$home/Pictures/2024-07-14 Summer holiday/IMG_2003.jpg'; fi
    xdotool mousemove --window \$window 300 700 click 1
    sleep 1
    if [ -n '$story_close' ]; then
      # The close box of the bar above the storyboard pane.
      xdotool mousemove --window \$window ${SHOT_CLOSE_BOX:-1248 596} click 1
      sleep 2
    fi
    if [ -n '$story_button' ]; then
      # The pane's Print, E-mail or Batch button.
      case '$story_button' in
        storyprint) spot='${SHOT_PRINT_BUTTON:-735 616}' ;;
        storymail) spot='${SHOT_MAIL_BUTTON:-932 616}' ;;
        *) spot='${SHOT_BATCH_BUTTON:-1018 616}' ;;
      esac
      xdotool mousemove --window \$window \$spot click 1
      sleep 4
    fi
    if [ '$mode' = storyframe ] || [ '$mode' = exportdialog ] || [ '$mode' = exportsize ] || [ '$mode' = exportprogress ] ||
      [ '$mode' = albumview ] ||
      [ '$mode' = burndialog ] || [ '$mode' = burnvcd ] || [ '$mode' = authordialog ]; then
      xdotool mousemove --window \$window 627 616 click 1
      sleep 4
      [ -n '$export_missing' ] && rm -f '$home/Music/Gone song.wav'
    fi
    if [ '$mode' = albumview ]; then
      # The Transition tab, then two transitions: a click and a Ctrl+click.
      xdotool mousemove --window \$window ${SHOT_TAB_CLICK:-346 69} click 1
      sleep 2
      if [ -n '$album_drop' ]; then
        # A transition pressed and carried in steps onto the second clip's slot.
        carry \$window ${SHOT_DRAG_FROM:-125 309} ${SHOT_DROP_AT:-218 549}
        sleep 0.5
        xdotool mouseup 1
        sleep 2
      else
        xdotool mousemove --window \$window ${SHOT_ALBUM_CLICK:-48 122} click 1
        sleep 0.5
        xdotool keydown ctrl mousemove --window \$window ${SHOT_ALBUM_CLICK2:-200 122} click 1 keyup ctrl
        sleep 1
      fi
      if [ -n '$album_menu' ]; then
        xdotool mousemove --window \$window ${SHOT_ALBUM_MENU_CLICK:-124 210} click 3
        sleep 1
      fi
    fi
    if [ '$mode' = exportdialog ] || [ '$mode' = exportsize ] || [ '$mode' = exportprogress ] || [ '$mode' = burndialog ] ||
      [ '$mode' = burnvcd ] || [ '$mode' = authordialog ]; then
      xdotool mousemove --window \$window 168 22 click 1
      sleep 3
    fi
    # The DVD movie's size is measured by coding the storyboard: its figure comes after a while.
    [ '$mode' = exportsize ] && sleep \${SHOT_MEASURE_WAIT:-15}
    if [ '$mode' = exportprogress ]; then
      # OK writes the movie where the dialog proposes; the progress shows a few seconds in.
      xdotool key Return
      if [ -n '$export_cancel' ]; then
        sleep \${SHOT_CANCEL_AFTER:-0.3}
        xdotool mousemove --window \$window 640 700 click 1
        # As a user's hand would, the key a moment after the click.
        sleep 0.5
        xdotool key Escape
        sleep 2
      else
        sleep \${SHOT_EXPORT_WAIT:-4}
      fi
    fi
    if [ '$mode' = burndialog ] || [ '$mode' = burnvcd ] || [ '$mode' = authordialog ]; then
      xdotool key Down; sleep 1
      xdotool key alt+c; sleep 1
      [ '$mode' = authordialog ] && { xdotool key alt+m; sleep 1; }
      xdotool key Return; sleep 4
    fi
    if [ '$mode' = burnvcd ]; then
      # The burning dialog's Burn: the movie is made and written to the image recorder; the
      # message that says how it went.
      xdotool key Return; sleep \${SHOT_BURN_WAIT:-40}
    fi
    if [ -n '$story_pane' ]; then
      . '$home/story_steps.sh'
      story_pane_steps '$story_pane' \$window
    fi
    if [ '$mode' = storyeditor ]; then
      xdotool mousemove --window \$window 627 616 click 1
      sleep 3
      # The context menu of the first clip: Apply the Transition Album to All.
      xdotool mousemove --window \$window 128 549 click 3
      sleep 1
      for key in Down Down Down Down Down Down Down Down Down Return; do xdotool key \$key; sleep 0.2; done
      sleep 2
      # The third clip shown in the player, then a lasso held over the last clips.
      xdotool mousemove --window \$window 488 549 click 1
      sleep 2
      if [ -n '$story_drag' ]; then
        # The transition in front of the second clip pressed and carried in steps to the slot in
        # front of the fourth, the button held.
        carry \$window ${SHOT_DRAG_FROM:-218 549} ${SHOT_DROP_AT:-578 549}
      else
        xdotool mousemove --window \$window 1230 700 mousedown 1 mousemove --window \$window 500 565 sleep 0.5 \
          mousemove --window \$window 300 560
      fi
      sleep 1
    fi
  fi
  [ '$mode' = slideshowstart ] && sleep 1
  if [ '$mode' = slideshowbar ]; then
    sleep 2
    xdotool mousemove 600 300; sleep 0.2; xdotool mousemove 640 320; sleep 0.5
  fi
  if [ '${mode%%options}' = slideshow ] || [ '$mode' = slideshowmusic ] || [ '$mode' = slideshowcaptions ] ||
    [ '$mode' = slideshowsize ] || [ '$mode' = slideshowplain ]; then
    # Two slides on by key, then a move of the mouse keeps the bar up for the screenshot.
    sleep 2
    xdotool key Right; sleep 1.5
    xdotool key Right; sleep 1
    xdotool mousemove 600 300; sleep 0.3; xdotool mousemove 640 320; sleep 0.6
    if [ '$mode' = slideshowplain ]; then
      # Plain Show from the show's right-click menu (its entry clicked), then the menu again: the
      # entry ticked.
      xdotool mousemove 640 300 click 3; sleep 1
      xdotool mousemove ${SHOT_PLAIN_ENTRY:-690 495} click 1; sleep 3
      xdotool mousemove 660 320 click 3; sleep 1
    fi
    if [ '$mode' != slideshow ] && [ '$mode' != slideshowsize ] && [ '$mode' != slideshowplain ]; then
      # The bar's Option button; the pane slides up from the bar at the left of the screen.
      bar=\$(( ${screen#*x} - 110 ))
      xdotool mousemove 57 \$(( bar + 75 )) click 1; sleep 2
      [ '$mode' = slideshowmusic ] && { xdotool mousemove 170 \$(( bar - 390 + 61 )) click 1; sleep 1; }
      [ '$mode' = slideshowcaptions ] && { xdotool mousemove 274 \$(( bar - 390 + 61 )) click 1; sleep 1; }
    fi
  fi
  if [ '$mode' = videoedit ] || [ '$mode' = snapshotsettings ] || [ '$mode' = piecerefused ]; then
    sleep 12
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    # The first video's thumbnail, opened with a double click: the edit mode with its player. The
    # wide video's is a thin strip, aimed at on the screen.
    if [ '$mode' = piecerefused ]; then
      xdotool mousemove ${SHOT_VIDEO_CLICK:-345 226} click --repeat 2 --delay 120 1
    else
      xdotool mousemove --window \$window ${SHOT_VIDEO_CLICK:-340 230} click --repeat 2 --delay 120 1
    fi
    sleep 3
    # Two seconds of play, then paused: a frame inside the video shows.
    xdotool mousemove --window \$window ${SHOT_PLAY_CLICK:-18 762} click 1
    sleep 2
    xdotool mousemove --window \$window ${SHOT_PLAY_CLICK:-18 762} click 1
    sleep 1
    if [ '$mode' = snapshotsettings ]; then
      xdotool mousemove --window \$window ${SHOT_SNAPSHOT_CLICK:-464 120} click 1
      sleep 2
    fi
    if [ '$mode' = piecerefused ]; then
      # Split at the paused frame (the first piece stays shown), then Save as.
      xdotool mousemove --window \$window ${SHOT_SPLIT_CLICK:-266 120} click 1
      sleep 2
      xdotool mousemove --window \$window ${SHOT_SAVEAS_CLICK:-576 120} click 1
      sleep 3
    fi
  fi
  if [ '$mode' = cellpreview ]; then
    sleep 12
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    # One click on the first video: after a moment it plays in its cell.
    xdotool mousemove --window \$window ${SHOT_VIDEO_CLICK:-340 230} click 1
    sleep 2.5
  fi
  if [ '$mode' = albumpopup ]; then
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    # The page's scroll thumb pressed and dragged down, held for the screenshot.
    xdotool mousemove --window \$window ${SHOT_THUMB:-1271 150} mousedown 1 sleep 0.3 \
      mousemove --window \$window ${SHOT_THUMB_TO:-1271 400} sleep 0.3 mousemove --window \$window ${SHOT_THUMB_TO2:-1271 420}
    sleep 1.5
  fi
  for key in $keys; do xdotool key --delay 300 \$key; sleep 0.5; done
  [ -z '$keys' ] || sleep 2
  if [ '$mode' = mediaexportdisc ]; then
    # The export dialog over the storyboard: Write to a disc, OK, and the writing of the image.
    sleep 2
    xdotool key alt+d; sleep 1
    xdotool key Return; sleep \${SHOT_BURN_WAIT:-20}
  fi
  # The search runs in the background; the scan's box comes at its end.
  [ '$mode' = facetags ] && sleep 30
  [ '$mode' = scanskipped ] && sleep 8
  # The picture is decoded for the fix tools first.
  [ '$mode' = ctrlikey ] && sleep 8
  if [ -n '$post_click' ]; then
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    set -- $post_click
    while [ \$# -ge 2 ]; do
      xdotool mousemove --window \$window \$1 \$2 click 1
      sleep 1.5
      shift 2
    done
  fi
  if [ '$mode' = calendarempty ]; then
    # One turn of the wheel over the calendar: the month before the last one.
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    xdotool mousemove --window \$window 150 400; xdotool click 5
    sleep 1
  fi
  if [ -n '$post_drag' ]; then
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    set -- $post_drag
    # One drag for each four numbers: from x, y to x, y.
    while [ \$# -ge 4 ]; do
      xdotool mousemove --window \$window \$1 \$2 mousedown 1 sleep 0.3 \
        mousemove --window \$window \$(((\$1 + \$3) / 2)) \$4 sleep 0.3 mousemove --window \$window \$3 \$4 sleep 0.3 mouseup 1
      sleep 1
      shift 4
    done
  fi
  if [ '$mode' = fixstripask ]; then
    # The second picture of the strip below the fix tools.
    xdotool mousemove --window \$window ${SHOT_STRIP_CLICK:-270 715} click 1
    sleep 2
  fi
  if [ '$mode' = printprogress ]; then
    # Print, the PDF file's name taken as offered: the pages being printed.
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    xdotool mousemove --window \$window ${SHOT_PRINT_CLICK:-145 41} click 1
    sleep 2
    if [ -n \"\${SHOT_PDF_NAME:-}\" ]; then xdotool key ctrl+a BackSpace; sleep 0.5; xdotool type --delay 60 \"\$SHOT_PDF_NAME\"; sleep 1; fi
    xdotool key Return
    sleep \${SHOT_PRINT_WAIT:-2}
  fi
  if [ -n '$after_keys' ]; then
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    set -- $after_keys
    xdotool mousemove --window \$window \$1 \$2 click 1; sleep 0.5
    xdotool keydown shift mousemove --window \$window \$3 \$4 click 1 keyup shift; sleep 0.5
    xdotool mousemove --window \$window \$1 \$2 mousedown 1 mousemove --window \$window \$((\$1 + 20)) \$((\$2 + 20)) \
      sleep 0.3 mousemove --window \$window \$((\$1 + 40)) \$((\$2 + 30)) sleep 0.3 mouseup 1
    sleep 1
  fi
  if [ -n '$tag_drag' ]; then
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    set -- $tag_drag
    # Slow steps: a program under load takes its time to begin the drag.
    xdotool mousemove --window \$window \$1 \$2 sleep 0.5 mousedown 1 sleep 0.5
    for step in 3 8 20 40 60 80 100; do
      xdotool mousemove --window \$window \$((\$1 + (\$3 - \$1) * step / 100)) \$((\$2 + (\$4 - \$2) * step / 100)) sleep 0.4
    done
    # Held over the thumbnail while the drop target answers the positions, then released.
    for i in 0 1 2 3 4; do xdotool mousemove --window \$window \$((\$3 + i % 2)) \$((\$4 + i)) sleep 0.2; done
    xdotool mouseup 1
    sleep 2
    if [ -n '$tag_tick' ]; then
      xdotool mousemove --window \$window $tag_tick click 1
      sleep 2
    fi
  fi
  if [ -n '$web_theme' ]; then
    # The theme chosen in the list with a click (after the list is scrolled to its end with the wheel
    # for the last rows): the pages are laid out again on its template and the title follows it.
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    if [ -n '$web_theme_scroll' ]; then
      xdotool mousemove --window \$window 100 200; for i in 1 2 3 4 5 6; do xdotool click 5; sleep 0.2; done
    fi
    xdotool mousemove --window \$window $web_theme click 1; sleep 3
  fi
  if [ -n \"$web_title\" ]; then
    # The title box of the web album settings (below the theme list), emptied and typed into.
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    xdotool mousemove --window \$window ${SHOT_WEB_TITLE_CLICK:-110 316} click 1; sleep 0.3
    xdotool key ctrl+a BackSpace; sleep 0.3
    xdotool type --delay 60 \"$web_title\"; sleep 1
  fi
  if [ -n '$web_button' ]; then
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    xdotool mousemove --window \$window $web_button click 1; sleep 2
  fi
  if [ '$mode' = albumtemplatebg ]; then
    # Choose... of the template dialog, then a picture's path typed into the file dialog.
    xdotool key alt+c; sleep 2
    xdotool type --delay 20 \"\$(find '$home/Pictures' -name '*.jpg' | sort | head -n 1)\"; sleep 0.5
    xdotool key Return; sleep 2
  fi
  if [ -n '$post_hover' ]; then
    # The pointer rests on the item until its tooltip shows.
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    xdotool mousemove --window \$window $post_hover; sleep 0.3; xdotool mousemove_relative 2 0; sleep 2.5
  fi
  [ '$mode' = hwsproject ] && sleep 4
  if [ '$mode' = webalbumpage ]; then
    # Make, then the album's first page in the browser.
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    xdotool mousemove --window \$window ${SHOT_MAKE_CLICK:-160 48} click 1
    # The album's start page (base0.html of a thumbnail-page album, index.html of a strip album),
    # once the list of the album's files has stopped growing.
    last=
    for i in \$(seq 1 90); do
      page=\$(find '$home' -path '*Tavelor Webs*' \\( -name base0.html -o -name index.html \\) 2>/dev/null | head -n 1)
      now=\$([ -n \"\$page\" ] && stat -c %s.%Y \"\$(dirname \"\$page\")/.album-files\" 2>/dev/null)
      [ -n \"\$now\" ] && [ \"\$now\" = \"\$last\" ] && break
      last=\$now
      sleep 1
    done
    sleep 2
    page=\$(find '$home' -path '*Tavelor Webs*' \\( -name base0.html -o -name index.html \\) | head -n 1)
    if [ -n \"\$page\" ] && [ -n '${SHOT_KEEP:-}' ]; then
      # The album kept before the private home goes.
      mkdir -p '${SHOT_KEEP:-}' && cp -r \"\$(dirname \"\$page\")\" '${SHOT_KEEP:-}/'
    fi
    if [ -z \"\$page\" ]; then echo 'no album was made' >&2;
    elif command -v chromium >/dev/null; then
      chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1280,1024 \
        --user-data-dir='$home/chromium' --screenshot='$out' \"file://\$page\" 2>'$home/chromium.log' || cat '$home/chromium.log' >&2
    else echo 'chromium is not installed: no picture of the album' >&2; fi
  fi
  if [ -n '$open_menu' ]; then
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    xdotool mousemove --window \$window $open_menu 8 click 1
    sleep 1
  fi
  [ '$mode' = webalbumpage ] || import -window root '$out'
  # An open menu is closed before the program is asked to end.
  { [ '$mode' = contextmenu ] || [ '$mode' = editmenu ]; } && { xdotool key Escape; sleep 0.3; xdotool key Escape; sleep 0.5; }
  { [ '$mode' = collection ] || [ '$mode' = showmenu ] || [ '$mode' = tagedit ]; } && { xdotool key Escape; sleep 0.5; }
  if [ '$mode' = importing ]; then kill -KILL \$pid; else kill -TERM \$pid; fi
  # A modal message box (the import report) holds the quit until it is answered: give the program
  # ten seconds, then end it.
  for i in \$(seq 50); do kill -0 \$pid 2>/dev/null || break; sleep 0.2; done
  kill -KILL \$pid 2>/dev/null || true
  wait \$pid || true
"
echo "$out"
