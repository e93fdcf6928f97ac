(* testing.ml -- what the OCaml test programs share: named tests with a
   report line each ("ok NAME", "FAILED NAME: WHAT") and a closing
   "N passed, M failed" line, checks that say
   what they expected, Tk event pumping, and pixels read from the current
   context. *)

exception Check_failed of string

let passed = ref 0
let failed = ref 0

(* Runs one test; an exception of any kind fails it. *)
let test name f =
  match f () with
  | () ->
      incr passed;
      Printf.printf "ok %s\n%!" name
  | exception Check_failed what ->
      incr failed;
      Printf.printf "FAILED %s: %s\n%!" name what
  | exception e ->
      incr failed;
      Printf.printf "FAILED %s: exception %s\n%!" name (Printexc.to_string e)

(* Prints the summary line and ends the program, with status 1 after a failure. *)
let finish () =
  Printf.printf "%d passed, %d failed\n%!" !passed !failed;
  exit (if !failed = 0 then 0 else 1)

let fail what = raise (Check_failed what)
let check what condition = if not condition then fail what

let check_eq show what expected actual =
  if expected <> actual then fail (Printf.sprintf "%s: expected %s, got %s" what (show expected) (show actual))

let check_int = check_eq string_of_int
let check_string = check_eq (Printf.sprintf "%S")
let check_bool = check_eq string_of_bool
let check_strings = check_eq (fun l -> "[" ^ String.concat "; " (List.map (Printf.sprintf "%S") l) ^ "]")

(* Checks that [f ()] raises an exception that [expected] describes:
   [expected] returns [Some text] naming the exception it accepts, [None]
   for any other. *)
let check_raises what ~expected f =
  match f () with
  | _ -> fail (what ^ ": nothing was raised")
  | exception e -> (
      match expected e with
      | Some _ -> ()
      | None -> fail (Printf.sprintf "%s: raised %s" what (Printexc.to_string e)))

let failure text = function Failure m when m = text -> Some m | _ -> None
let invalid_argument text = function Invalid_argument m when m = text -> Some m | _ -> None
let tk_error text = function Protocol.TkError m when m = text -> Some m | _ -> None

(* Tk and Tcl *)

let tcl words = Protocol.tkEval (Array.of_list (List.map (fun w -> Protocol.TkToken w) words))
let tcl_unit words = ignore (tcl words)

(* Handles every pending event and idle call, without waiting. *)
let pump () = while Protocol.do_one_event [ Protocol.DONT_WAIT; Protocol.ALL_EVENTS ] do () done

(* Pumps until [condition] holds or about [seconds] have passed. *)
let pump_until ?(seconds = 5.0) condition =
  let deadline = Unix.gettimeofday () +. seconds in
  let rec loop () =
    pump ();
    if condition () then true
    else if Unix.gettimeofday () > deadline then false
    else (
      Unix.sleepf 0.005;
      loop ())
  in
  loop ()

(* Waits until a Tk window is mapped and its events have been handled. *)
let mapped path =
  check (path ^ " is mapped") (pump_until (fun () -> tcl [ "winfo"; "ismapped"; path ] = "1"));
  tcl_unit [ "update" ];
  pump ()

(* Pixels of the current context *)

(* The (r, g, b) of one pixel of the current read buffer. *)
let pixel x y =
  let p = Kanv_gl.read_pixels ~x ~y ~width:1 ~height:1 `rgb in
  (Char.code (Bytes.get p 0), Char.code (Bytes.get p 1), Char.code (Bytes.get p 2))

let show_rgb (r, g, b) = Printf.sprintf "(%d, %d, %d)" r g b
let check_rgb = check_eq show_rgb

(* How many pixels of a [width] x [height] rectangle at the origin are not black. *)
let lit_pixels width height =
  let p = Kanv_gl.read_pixels ~x:0 ~y:0 ~width ~height `luminance in
  let n = ref 0 in
  Bytes.iter (fun c -> if c <> '\000' then incr n) p;
  !n

(* Where Windows differs (the same bytecode runs on both; under Wine here):
   - Wine offers no colour-index pixel format (test_package.ml);
   - the size refusal names the limit of a window, not of the X server;
   - the library writes EPS files in text mode: CR LF line ends;
   - the screen image of a GL child window, which never reaches the screen
     under Wine (screen.ml). *)
let windows = Sys.os_type = "Win32"
let size_holder = if windows then "a window" else "the X server"

let read_file path =
  let ic = open_in_bin path in
  Fun.protect ~finally:(fun () -> close_in ic) (fun () -> really_input_string ic (in_channel_length ic))

(* An EPS file's text with LF line ends, after checking that its lines end
   as the platform's text files do: LF, or CR LF on Windows. *)
let read_eps path =
  let ended_by_cr l = String.length l > 0 && l.[String.length l - 1] = '\r' in
  let lines = List.rev (String.split_on_char '\n' (read_file path)) in
  (* Every piece but the last is a line its LF ended. *)
  let last, ended = (List.hd lines, List.rev (List.tl lines)) in
  check_int (path ^ ": lines ending in CR LF")
    (if windows then List.length ended else 0)
    (List.length (List.filter ended_by_cr ended));
  let strip l = if ended_by_cr l then String.sub l 0 (String.length l - 1) else l in
  String.concat "\n" (List.map strip ended @ [ last ])

let starts_with ~prefix s = String.length s >= String.length prefix && String.sub s 0 (String.length prefix) = prefix

let contains ~part s =
  let n = String.length part in
  let rec at i = i + n <= String.length s && (String.sub s i n = part || at (i + 1)) in
  at 0

(* A fresh folder for the files the tests write, removed at exit. *)
let scratch_dir () =
  let dir = Filename.concat (Filename.get_temp_dir_name ()) (Printf.sprintf "kanv-ocaml-test-%d" (Unix.getpid ())) in
  if not (Sys.file_exists dir) then begin
    Unix.mkdir dir 0o700;
    at_exit (fun () ->
        try
          Array.iter (fun f -> Sys.remove (Filename.concat dir f)) (Sys.readdir dir);
          Unix.rmdir dir
        with Sys_error _ | Unix.Unix_error _ -> ())
  end;
  dir
