(* The OCaml side of the C++ tests: the runtime they embed, a printer for
   the library's messages, and calls that catch what the library raises. *)

let messages : string list ref = ref []

let install_printer () = Callback.register "kanv_prerr" (fun s -> messages := s :: !messages)

let install_raising_printer () = Callback.register "kanv_prerr" (fun _ -> failwith "printer failed")

let take_messages () =
  let m = List.rev !messages in
  messages := [];
  Array.of_list m

external report : string -> unit = "kanv_test_report"

external tcl_eval : string -> string = "kanv_test_tcl_eval"

let outcome f x = try f x with Failure m -> "Failure: " ^ m | Invalid_argument m -> "Invalid_argument: " ^ m

(* The binding's exports, for what a labltk program cannot arrange: no
   "tkerror" ever, no "kanv_callbacks" ever, "cltclinterp" registered when a
   test asks. *)
type handle

external ml_init : unit -> unit = "ml_Kanv_Init"
external ml_dump : handle -> string -> bool -> unit = "ml_Kanv_DumpToEpsFile"
external ml_use_layer_int : handle -> int -> unit = "ml_Kanv_UseLayer"

let interp = ref 0n

let register_interp address =
  interp := address;
  Callback.register "cltclinterp" interp

let () =
  Callback.register "kanv_test_install_printer" install_printer;
  Callback.register "kanv_test_install_raising_printer" install_raising_printer;
  Callback.register "kanv_test_take_messages" take_messages;
  Callback.register "kanv_test_report" (outcome (fun m -> report m; "returned"));
  Callback.register "kanv_test_tcl_eval" (outcome tcl_eval);
  Callback.register "kanv_test_ml_init" (outcome (fun () -> ml_init (); "returned"));
  Callback.register "kanv_test_ml_dump" (fun h name colour -> outcome (fun () -> ml_dump h name colour; "returned") ());
  Callback.register "kanv_test_ml_use_layer_int" (fun h n -> outcome (fun () -> ml_use_layer_int h n; "returned") ());
  Callback.register "kanv_test_register_interp" register_interp;
  Callback.register "kanv_test_layer_tags" [| Obj.repr `normal; Obj.repr `overlay |]
