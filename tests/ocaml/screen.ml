(* screen.ml -- what a GL widget shows on the screen, for the test programs
   that have Kanv_capture. *)

open Testing

(* Checks that the GL widget at Tk path [path] shows [expected] at ([x],
   [y]), (0, 0) at its top left, on the screen.  Under Wine a GL child
   window's image never reaches the screen that a capture reads (Wine
   draws GL into an X window of its own, past the GDI surface), and its
   front buffer reads black: there the check is that the screen does not
   show it, the stated difference. *)
let check_shown what expected path x y =
  let on_screen = Kanv_capture.pixel path x y in
  if not windows then check_rgb what expected on_screen
  else if on_screen = expected then
    fail (Printf.sprintf "%s: the screen shows the GL pixels %s under Wine" what (show_rgb expected))
