(* labltk's file handlers over a pipe, one line per case, compared with
   labltk_fileevent.expected over Debian's dlllabltk.so and over ours.
   Linux only: Tcl on Windows has no file handlers, and Debian's unix.cma
   does not run on the Windows runtime. *)

open Protocol

let case name f =
  let result = match f () with s -> s | exception TkError m -> Printf.sprintf "TkError %S" m in
  Printf.printf "%s: %s\n%!" name result

(* Handles events until the condition holds or the time (s) is up. *)
let wait_until ?(seconds = 5.0) cond =
  let deadline = Unix.gettimeofday () +. seconds in
  while (not (cond ())) && Unix.gettimeofday () < deadline do
    if not (do_one_event [ DONT_WAIT; ALL_EVENTS ]) then Unix.sleepf 0.002
  done;
  cond ()

let () =
  let _top = openTk () in
  let r, w = Unix.pipe () in
  let got = Buffer.create 8 in
  let read_some () =
    let b = Bytes.create 16 in
    let n = Unix.read r b 0 16 in
    Buffer.add_subbytes got b 0 n
  in
  case "input runs its callback" (fun () ->
      Fileevent.add_fileinput ~fd:r ~callback:read_some;
      ignore (Unix.write_substring w "ping" 0 4);
      let ran = wait_until (fun () -> Buffer.length got >= 4) in
      Printf.sprintf "%b %S" ran (Buffer.contents got));
  case "input removed" (fun () ->
      Fileevent.remove_fileinput ~fd:r;
      ignore (Unix.write_substring w "more" 0 4);
      ignore (wait_until ~seconds:0.2 (fun () -> Buffer.length got > 4));
      Printf.sprintf "%S" (Buffer.contents got));
  case "input added again" (fun () ->
      Fileevent.add_fileinput ~fd:r ~callback:read_some;
      let ran = wait_until (fun () -> Buffer.length got >= 8) in
      Fileevent.remove_fileinput ~fd:r;
      Printf.sprintf "%b %S" ran (Buffer.contents got));
  case "output runs its callback" (fun () ->
      let calls = ref 0 in
      Fileevent.add_fileoutput ~fd:w ~callback:(fun () ->
          incr calls;
          if !calls = 3 then Fileevent.remove_fileoutput ~fd:w);
      ignore (wait_until ~seconds:0.3 (fun () -> false));
      string_of_int !calls);
  Unix.close r;
  Unix.close w;
  print_endline "end"
