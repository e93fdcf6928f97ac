(* glgen.ml -- writes Kanv_gl.Gl, the OpenGL API for OCaml, and its C stubs
   from the Khronos XML registry.

   Reading: the commands and enums of every "gl" feature up to 4.6 in the
   compatibility profile, and of a few extensions, each command with the
   version that brings it, the version whose core profile removes it, and
   the extensions that also provide it (the loader's availability test).

   Mapping: each parameter gets a kind (scalar, typed array, data,
   offset-or-data, string...) from its C type, its name, its "len"
   attribute and a short list of commands GL gives a meaning the types do
   not show (NULL allowed, pointers into bound buffers).  A command whose
   parameters are all scalars and whose result is unit becomes a noalloc
   external with unboxed floats and untagged ints that tail-calls GL,
   wrapped by an OCaml function that reads the status cell and raises;
   every other command is an ordinary external whose stub checks its
   arguments and raises itself.

   The texts written are returned as strings; glgen_main.ml writes them. *)

(* {1 The registry} *)

type param = { ctype : string; pname : string; len : string option }
type command = { name : string; ret : string; params : param list }

type registry = {
  commands : (string, command) Hashtbl.t;
  enum_values : (string, string * string option) Hashtbl.t;  (** name -> value, "type" attribute *)
  features : (string * (int * int) * Xmlite.element) list;  (** "gl" features: name, number, element *)
  extensions : (string * Xmlite.element) list;  (** extensions supported in "gl" *)
}

(* The C type of a parameter or prototype, the name left out, in one
   spelling: single spaces, none around '*' ("const GLuint*", "void**"). *)
let c_type_of (e : Xmlite.element) =
  let parts = List.map (function Xmlite.Text t -> t | Element c when c.tag = "name" -> " " | Element c -> Xmlite.text c) e.children in
  let words = String.split_on_char ' ' (String.map (fun c -> if Xmlite.is_space c then ' ' else c) (String.concat "" parts)) in
  let s = String.concat " " (List.filter (( <> ) "") words) in
  let b = Buffer.create (String.length s) in
  String.iteri
    (fun i c ->
      let next = if i + 1 < String.length s then s.[i + 1] else '\000' in
      let prev = if i > 0 then s.[i - 1] else '\000' in
      if c = ' ' && (next = '*' || prev = '*') then () else Buffer.add_char b c)
    s;
  Buffer.contents b

let child_text e tag = match Xmlite.child e tag with Some c -> Xmlite.text c | None -> ""

let parse_number s =
  match String.split_on_char '.' s with
  | [ a; b ] -> (int_of_string a, int_of_string b)
  | _ -> failwith ("a version number expected: " ^ s)

let read_registry (xml : string) : registry =
  let root = Xmlite.parse xml in
  let commands = Hashtbl.create 4096 in
  List.iter
    (fun cs ->
      List.iter
        (fun c ->
          match Xmlite.child c "proto" with
          | None -> ()
          | Some proto ->
              let params =
                List.map
                  (fun p -> { ctype = c_type_of p; pname = child_text p "name"; len = Xmlite.attr p "len" })
                  (Xmlite.children_named c "param")
              in
              let name = child_text proto "name" in
              Hashtbl.replace commands name { name; ret = c_type_of proto; params })
        (Xmlite.children_named cs "command"))
    (Xmlite.children_named root "commands");
  let enum_values = Hashtbl.create 8192 in
  List.iter
    (fun es ->
      List.iter
        (fun e ->
          match (Xmlite.attr e "name", Xmlite.attr e "value", Xmlite.attr e "api") with
          | Some name, Some v, (None | Some "gl") -> Hashtbl.replace enum_values name (v, Xmlite.attr e "type")
          | _ -> ())
        (Xmlite.children_named es "enum"))
    (Xmlite.children_named root "enums");
  let features =
    List.filter_map
      (fun f ->
        match (Xmlite.attr f "api", Xmlite.attr f "name", Xmlite.attr f "number") with
        | Some "gl", Some name, Some number -> Some (name, parse_number number, f)
        | _ -> None)
      (Xmlite.children_named root "feature")
  in
  let extensions =
    List.concat_map
      (fun es ->
        List.filter_map
          (fun x ->
            let supported = String.split_on_char '|' (Stdlib.Option.value ~default:"" (Xmlite.attr x "supported")) in
            match Xmlite.attr x "name" with Some n when List.mem "gl" supported -> Some (n, x) | _ -> None)
          (Xmlite.children_named es "extension"))
      (Xmlite.children_named root "extensions")
  in
  { commands; enum_values; features; extensions }

(* {1 What is bound} *)

type origin = {
  version : (int * int) option;  (** the core version that brings it; None: extensions only *)
  core_removed : (int * int) option;  (** the version whose core profile removes it *)
  providers : string list;  (** extensions that provide it too *)
}

type selection = {
  reg : registry;
  bound : (command * origin) list;  (** sorted by GL name *)
  enums : (string * string * string option) list;  (** GL name, value, type; in registry order *)
}

(* The requires of [e] that apply to "gl" in the compatibility profile. *)
let gl_requires (e : Xmlite.element) =
  List.filter
    (fun (r : Xmlite.element) ->
      (match Xmlite.attr r "api" with None | Some "gl" -> true | Some _ -> false)
      && match Xmlite.attr r "profile" with None | Some "compatibility" -> true | Some _ -> false)
    (Xmlite.children_named e "require")

let names_in tag (rs : Xmlite.element list) =
  List.concat_map (fun r -> List.filter_map (fun c -> Xmlite.attr c "name") (Xmlite.children_named r tag)) rs

let select ?(max_version = (4, 6)) ~extensions (reg : registry) : selection =
  let origin = Hashtbl.create 2048 in
  let order = ref [] in
  let enum_seen = Hashtbl.create 8192 in
  let enums = ref [] in
  let add_enums rs =
    List.iter
      (fun n ->
        if not (Hashtbl.mem enum_seen n) then begin
          Hashtbl.replace enum_seen n ();
          match Hashtbl.find_opt reg.enum_values n with
          | Some (v, t) -> enums := (n, v, t) :: !enums
          | None -> failwith ("no value for " ^ n)
        end)
      (names_in "enum" rs)
  in
  let add_command version n =
    if not (Hashtbl.mem origin n) then begin
      if not (Hashtbl.mem reg.commands n) then failwith ("no command " ^ n);
      Hashtbl.replace origin n { version; core_removed = None; providers = [] };
      order := n :: !order
    end
  in
  List.iter
    (fun (_, number, f) ->
      if number <= max_version then begin
        let rs = gl_requires f in
        List.iter (add_command (Some number)) (names_in "command" rs);
        add_enums rs
      end)
    reg.features;
  List.iter
    (fun name ->
      match List.assoc_opt name reg.extensions with
      | None -> failwith ("no extension " ^ name)
      | Some x ->
          let rs = gl_requires x in
          List.iter (add_command None) (names_in "command" rs);
          add_enums rs)
    extensions;
  (* Core removals, and every extension that provides a bound command. *)
  List.iter
    (fun (_, number, f) ->
      List.iter
        (fun r ->
          if Xmlite.attr r "profile" = Some "core" then
            List.iter
              (fun n ->
                match Hashtbl.find_opt origin n with
                | Some o when o.core_removed = None -> Hashtbl.replace origin n { o with core_removed = Some number }
                | _ -> ())
              (names_in "command" [ r ]))
        (Xmlite.children_named f "remove"))
    reg.features;
  List.iter
    (fun (xname, x) ->
      List.iter
        (fun n ->
          match Hashtbl.find_opt origin n with
          | Some o when not (List.mem xname o.providers) -> Hashtbl.replace origin n { o with providers = o.providers @ [ xname ] }
          | _ -> ())
        (names_in "command" (gl_requires x)))
    reg.extensions;
  let bound = List.map (fun n -> (Hashtbl.find reg.commands n, Hashtbl.find origin n)) !order in
  let bound = List.sort (fun ((a : command), _) ((b : command), _) -> compare a.name b.name) bound in
  { reg; bound; enums = List.rev !enums }

let replace_all ~sub ~by s =
  let n = String.length sub in
  let b = Buffer.create (String.length s) in
  let rec go i =
    if i > String.length s - n then Buffer.add_string b (String.sub s i (String.length s - i))
    else if String.sub s i n = sub then (Buffer.add_string b by; go (i + n))
    else (Buffer.add_char b s.[i]; go (i + 1))
  in
  go 0;
  Buffer.contents b

(* {1 Names} *)

let keywords =
  [ "and"; "as"; "assert"; "begin"; "class"; "constraint"; "do"; "done"; "downto"; "else"; "end"; "exception";
    "external"; "false"; "for"; "fun"; "function"; "functor"; "if"; "in"; "include"; "inherit"; "initializer";
    "lazy"; "let"; "match"; "method"; "module"; "mutable"; "new"; "nonrec"; "object"; "of"; "open"; "or";
    "private"; "rec"; "sig"; "struct"; "then"; "to"; "true"; "try"; "type"; "val"; "virtual"; "when"; "while";
    "with"; "land"; "lor"; "lxor"; "lsl"; "lsr"; "asr"; "mod" ]

let is_lower c = c >= 'a' && c <= 'z'
let is_upper c = c >= 'A' && c <= 'Z'
let is_letter c = is_lower c || is_upper c

let fix_identifier s =
  let s = if s <> "" && is_letter s.[0] then s else "_" ^ s in
  if List.mem s keywords then s ^ "_" else s

let strip_prefix p s =
  let n = String.length p in
  if String.length s >= n && String.sub s 0 n = p then String.sub s n (String.length s - n) else s

(* glTexImage2D -> tex_image2d: an underscore between a lower-case letter
   and an upper-case one, the rest lower-cased. *)
let function_name gl_name =
  let s = strip_prefix "gl" gl_name in
  let b = Buffer.create (String.length s + 4) in
  String.iteri
    (fun i c ->
      if i > 0 && is_lower s.[i - 1] && is_upper c then Buffer.add_char b '_';
      Buffer.add_char b (Char.lowercase_ascii c))
    s;
  fix_identifier (Buffer.contents b)

(* GL_TEXTURE_2D -> texture_2d; a clash with a function name gets "_enum". *)
let enum_name ~functions gl_name =
  let s = fix_identifier (String.lowercase_ascii (strip_prefix "GL_" gl_name)) in
  if Hashtbl.mem functions s then s ^ "_enum" else s

(* {1 Argument kinds} *)

type scalar = {
  ml : string;  (** its type in the interface *)
  repr : [ `Int | `Float | `Bool | `Int64 | `Nativeint ];  (** how it crosses to C *)
}

let scalar_of_ctype = function
  | "GLenum" -> Some { ml = "enum"; repr = `Int }
  | "GLbitfield" -> Some { ml = "bitfield"; repr = `Int }
  | "GLboolean" -> Some { ml = "bool"; repr = `Bool }
  | "GLshort" | "GLushort" -> Some { ml = "int16"; repr = `Int }
  | "GLubyte" | "GLbyte" -> Some { ml = "uint8"; repr = `Int }
  | "GLint" | "GLuint" | "GLsizei" | "GLintptr" | "GLsizeiptr" -> Some { ml = "int"; repr = `Int }
  | "GLfloat" | "GLdouble" | "GLclampf" | "GLclampd" -> Some { ml = "float"; repr = `Float }
  | "GLint64" -> Some { ml = "int64"; repr = `Int64 }
  | "GLuint64" -> Some { ml = "uint64"; repr = `Int64 }
  | "GLsync" -> Some { ml = "sync"; repr = `Nativeint }
  | _ -> None

(* The bigarray type of a GL element type. *)
let array_of_ctype = function
  | "GLint" | "GLsizei" -> Some "(int32, Bigarray.int32_elt) bigarray"
  | "GLuint" -> Some "uint32_bigarray"
  | "GLenum" -> Some "enum_bigarray"
  | "GLfloat" -> Some "(float, Bigarray.float32_elt) bigarray"
  | "GLdouble" -> Some "(float, Bigarray.float64_elt) bigarray"
  | "GLboolean" | "GLubyte" -> Some "(int, Bigarray.int8_unsigned_elt) bigarray"
  | "GLbyte" -> Some "(int, Bigarray.int8_signed_elt) bigarray"
  | "GLshort" -> Some "(int, Bigarray.int16_signed_elt) bigarray"
  | "GLushort" -> Some "(int, Bigarray.int16_unsigned_elt) bigarray"
  | "GLint64" -> Some "(int64, Bigarray.int64_elt) bigarray"
  | "GLuint64" -> Some "uint64_bigarray"
  | "GLintptr" | "GLsizeiptr" -> Some "(nativeint, Bigarray.nativeint_elt) bigarray"
  | "GLchar" -> Some "(char, Bigarray.int8_unsigned_elt) bigarray"
  | _ -> None

(* How much a pointer must hold, from its "len": a count (elements, or
   bytes for void data) of another parameter times a constant, a
   constant, or a size GL computes from other arguments, of which at
   least one element is asked of a typed array. *)
type len = Param of string * int | Const of int | Computed | Unbounded

let parse_len = function
  | None -> Unbounded
  | Some l -> (
      let l = String.trim l in
      match int_of_string_opt l with
      | Some n -> Const n
      | None -> (
          if String.contains l '(' || String.contains l '/' then Computed
          else
            match String.split_on_char '*' l with
            | [ p ] -> Param (String.trim p, 1)
            | [ p; k ] -> (
                match int_of_string_opt (String.trim k) with Some k -> Param (String.trim p, k) | None -> Computed)
            | _ -> Computed))

(* The buffer binding a pointer that may be an offset is read against. *)
type target = Array_buffer | Element_buffer | Indirect_buffer | Unpack_buffer | Pack_buffer

let target_binding = function
  | Array_buffer -> "GL_ARRAY_BUFFER_BINDING"
  | Element_buffer -> "GL_ELEMENT_ARRAY_BUFFER_BINDING"
  | Indirect_buffer -> "GL_DRAW_INDIRECT_BUFFER_BINDING"
  | Unpack_buffer -> "GL_PIXEL_UNPACK_BUFFER_BINDING"
  | Pack_buffer -> "GL_PIXEL_PACK_BUFFER_BINDING"

type arg =
  | Scalar of scalar
  | Array of { ctype : string; ml : string; len : len; optional : bool }  (** ctype: the element *)
  | Data of { len : len; optional : bool }
  | Offset_or_data of { target : target; len : len }
  | Offsets of { len : len }  (** glMultiDrawElements's array of offsets into the element buffer *)
  | Name of { optional : bool; length : string option }  (** a string GL reads (to its NUL or [length]) *)
  | Strings  (** a string list; its length is the count parameter before it *)
  | Source  (** glShaderSource's one source *)
  | Debug_proc
  | Sync_pointer  (** glObjectPtrLabel's object *)
  | Count_of_strings  (** implied: the length of the next [Strings] *)
  | Null_user_param  (** implied: the debug callback's user pointer *)
  | Source_lengths  (** implied: the length of the one source *)

type result = Unit | Value of scalar | String_option | Map of { range : bool }

type binding = { command : command; origin : origin; args : (param * arg) list; result : result; retained : bool }

let starts_with ~prefix s = String.length s >= String.length prefix && String.sub s 0 (String.length prefix) = prefix

let contains ~part s =
  let n = String.length part in
  let rec at i = i + n <= String.length s && (String.sub s i n = part || at (i + 1)) in
  at 0

(* Commands GL lets take NULL for their data, or for all their arrays. *)
let null_data =
  [ "glBufferData"; "glBufferSubData"; "glBufferStorage"; "glNamedBufferData"; "glNamedBufferSubData";
    "glNamedBufferStorage"; "glClearBufferData"; "glClearBufferSubData"; "glClearNamedBufferData";
    "glClearNamedBufferSubData"; "glClearTexImage"; "glClearTexSubImage" ]

let multi_bind =
  [ "glBindBuffersBase"; "glBindBuffersRange"; "glBindTextures"; "glBindSamplers"; "glBindImageTextures";
    "glBindVertexBuffers"; "glVertexArrayVertexBuffers" ]

(* The pointer of these commands may be an offset into the buffer bound to
   the target; GL keeps the client pointers of the array commands past the
   call. *)
let offset_target (c : command) (p : param) =
  let n = c.name in
  let contains part = contains ~part n in
  if p.pname = "pointer" && (contains "Pointer" || n = "glInterleavedArrays") then Some Array_buffer
  else if p.pname = "indices" && contains "Draw" && contains "Elements" then Some Element_buffer
  else if p.pname = "indirect" && contains "Indirect" then Some Indirect_buffer
  else if
    (p.pname = "pixels" || p.pname = "data")
    && (starts_with ~prefix:"glTexImage" n || starts_with ~prefix:"glTexSubImage" n
       || starts_with ~prefix:"glTextureSubImage" n || starts_with ~prefix:"glCompressedTex" n
       || n = "glDrawPixels")
  then Some Unpack_buffer
  else if
    (p.pname = "pixels" || p.pname = "img")
    && (n = "glReadPixels" || n = "glReadnPixels" || n = "glGetTexImage" || n = "glGetTextureImage"
       || n = "glGetnTexImage" || n = "glGetCompressedTexImage" || n = "glGetCompressedTextureImage"
       || n = "glGetnCompressedTexImage")
  then Some Pack_buffer
  else None

let retains (c : command) =
  List.mem c.name [ "glSelectBuffer"; "glFeedbackBuffer" ]
  || List.exists (fun (p : param) -> offset_target c p = Some Array_buffer) c.params

(* Commands left out, with the reason the interface gives. *)
let unbound_reason (c : command) =
  if List.exists (fun (p : param) -> p.ctype = "void**") c.params then
    Some "returns a client address through a void ** argument"
  else None

let pointer_elt ctype =
  let s = strip_prefix "const " ctype in
  if String.length s > 1 && s.[String.length s - 1] = '*' && not (String.contains (String.sub s 0 (String.length s - 1)) '*')
  then Some (String.sub s 0 (String.length s - 1))
  else None

exception Unmapped of string

let classify (c : command) (origin : origin) : binding =
  let unmapped what = raise (Unmapped (Printf.sprintf "%s: %s" c.name what)) in
  let strings_follow i = List.exists (fun (p : param) -> p.ctype = "const GLchar*const*") (List.filteri (fun j _ -> j > i) c.params) in
  let is_length_of_name (p : param) =
    (* A "length" scalar that measures a string argument of the command. *)
    p.pname = "length" && p.ctype = "GLsizei"
    && List.exists (fun (q : param) -> q.ctype = "const GLchar*" && (q.len <> None || q.pname = "label")) c.params
  in
  let arg i (p : param) =
    let len = parse_len p.len in
    if c.name = "glShaderSource" then
      match p.pname with "count" -> Count_of_strings | "string" -> Source | "length" -> Source_lengths | _ -> Scalar (Stdlib.Option.get (scalar_of_ctype p.ctype))
    else
      match scalar_of_ctype p.ctype with
      | Some s when p.ctype = "GLsizei" && strings_follow i && (p.pname = "count" || p.pname = "uniformCount") ->
          ignore s;
          Count_of_strings
      | Some s -> Scalar s
      | None -> (
          match p.ctype with
          | "GLDEBUGPROC" | "GLDEBUGPROCARB" -> Debug_proc
          | "const void*" when p.pname = "userParam" -> Null_user_param
          | "const void*" when p.pname = "ptr" && contains ~part:"ObjectPtrLabel" c.name -> Sync_pointer
          | "void*" when p.pname = "ptr" && contains ~part:"ObjectPtrLabel" c.name -> Sync_pointer
          | "const GLchar*const*" -> Strings
          | "const void*const*" -> Offsets { len }
          | "const GLchar*" ->
              let length =
                List.find_map (fun (q : param) -> if is_length_of_name q then Some q.pname else None) c.params
              in
              Name { optional = List.mem c.name [ "glObjectLabel"; "glObjectPtrLabel" ]; length }
          | "const void*" | "void*" -> (
              match offset_target c p with
              | Some target -> Offset_or_data { target; len }
              | None -> Data { len; optional = List.mem c.name null_data || List.mem c.name multi_bind })
          | t -> (
              match pointer_elt t with
              | Some elt -> (
                  match array_of_ctype elt with
                  | Some ml ->
                      let optional = (elt = "GLsizei" && p.pname = "length") || List.mem c.name multi_bind in
                      let len = if len = Unbounded && elt <> "GLchar" then Computed else len in
                      Array { ctype = elt; ml; len; optional }
                  | None -> unmapped ("no mapping for the type " ^ t))
              | None -> unmapped ("no mapping for the type " ^ t)))
  in
  let args = List.mapi (fun i p -> (p, arg i p)) c.params in
  let result =
    match c.ret with
    | "void" -> Unit
    | "const GLubyte*" when starts_with ~prefix:"glGetString" c.name -> String_option
    | "void*" when starts_with ~prefix:"glMap" c.name && contains ~part:"Buffer" c.name ->
        Map { range = contains ~part:"Range" c.name }
    | t -> ( match scalar_of_ctype t with Some s -> Value s | None -> unmapped ("no mapping for the result " ^ t))
  in
  { command = c; origin; args; result; retained = retains c }

(* A command whose arguments are all scalars and whose result is unit: a
   noalloc external that tail-calls GL, and a wrapper that reads the status
   cell after it. *)
let is_fast b = b.result = Unit && List.for_all (function _, Scalar _ -> true | _ -> false) b.args

(* An ordinary external with unboxed and untagged arguments that returns a
   scalar and raises from its stub. *)
let is_scalar_value b = (match b.result with Value _ -> true | _ -> false) && List.for_all (function _, Scalar _ -> true | _ -> false) b.args

let linked_directly (o : origin) = match o.version with Some v -> v <= (1, 1) | None -> false

(* {1 The OCaml interface} *)

let ml_arg_type = function
  | Scalar s -> Some s.ml
  | Array { ml; optional; _ } -> Some (if optional then ml ^ " option" else ml)
  | Data { optional; _ } -> Some (if optional then "('a, 'b) bigarray option" else "('a, 'b) bigarray")
  | Offset_or_data _ -> Some "[ `Offset of int | `Data of ('a, 'b) bigarray ]"
  | Offsets _ -> Some "(nativeint, Bigarray.nativeint_elt) bigarray"
  | Name { optional; _ } -> Some (if optional then "string option" else "string")
  | Strings -> Some "string list"
  | Source -> Some "string"
  | Debug_proc -> Some "debug_proc"
  | Sync_pointer -> Some "sync"
  | Count_of_strings | Null_user_param | Source_lengths -> None

let ml_args b =
  let args = List.filter_map (fun (_, a) -> ml_arg_type a) b.args in
  match b.result with
  | Map { range = false } -> List.hd args :: "int" :: List.tl args
  | _ -> args

let ml_result b =
  match b.result with
  | Unit -> "unit"
  | Value s -> s.ml
  | String_option -> "string option"
  | Map _ -> "('a, 'b) bigarray"

let ml_signature b =
  let args = ml_args b in
  let args = match b.result with Map _ -> args @ [ "('a, 'b) Bigarray.kind" ] | _ -> args in
  let args = if args = [] then [ "unit" ] else args in
  String.concat " -> " (args @ [ ml_result b ])

let version_text (v, w) = Printf.sprintf "%d.%d" v w

let doc_of b =
  let o = b.origin in
  let from =
    match o.version with
    | Some v ->
        let also = match o.providers with [] -> "" | xs -> "; also " ^ String.concat ", " xs in
        "OpenGL " ^ version_text v ^ also
    | None -> String.concat ", " o.providers
  in
  let removed = match o.core_removed with Some v -> Printf.sprintf ", compatibility profile (core %s removes it)" (version_text v) | None -> "" in
  Printf.sprintf "[%s], %s%s." b.command.name from removed

(* {1 The C stubs} *)

let stub_name b = "kanv_gl_" ^ strip_prefix "gl" b.command.name

let c_native_param i = function
  | Scalar { repr = `Int; _ } | Scalar { repr = `Nativeint; _ } -> Printf.sprintf "intnat a%d" i
  | Scalar { repr = `Float; _ } -> Printf.sprintf "double a%d" i
  | Scalar { repr = `Int64; _ } -> Printf.sprintf "int64_t a%d" i
  | _ -> Printf.sprintf "value a%d" i

(* The argument of the external: what crosses unboxed or untagged. *)
let ml_external_arg = function
  | Scalar { repr = `Int; _ } -> "(int[@untagged])"
  | Scalar { repr = `Float; _ } -> "(float[@unboxed])"
  | Scalar { repr = `Int64; _ } -> "(int64[@unboxed])"
  | Scalar { repr = `Nativeint; _ } -> "(nativeint[@unboxed])"
  | Scalar { repr = `Bool; _ } -> "bool"
  | a -> Stdlib.Option.get (ml_arg_type a)

(* A boxed OCaml value as the native stub's argument. *)
let decode_value v = function
  | Scalar { repr = `Int; _ } -> Printf.sprintf "Long_val(%s)" v
  | Scalar { repr = `Float; _ } -> Printf.sprintf "Double_val(%s)" v
  | Scalar { repr = `Int64; _ } -> Printf.sprintf "Int64_val(%s)" v
  | Scalar { repr = `Nativeint; _ } -> Printf.sprintf "Nativeint_val(%s)" v
  | _ -> v

(* A scalar argument in its GL type. *)
let gl_scalar ctype var = function
  | Scalar { repr = `Bool; _ } -> Printf.sprintf "(GLboolean)Bool_val(%s)" var
  | _ -> Printf.sprintf "(%s)%s" ctype var

let typedef b =
  let c = b.command in
  let params = if c.params = [] then "void" else String.concat ", " (List.map (fun (p : param) -> p.ctype) c.params) in
  Printf.sprintf "typedef %s(APIENTRY* %s_fn)(%s);\n" (if c.ret = "void" then "void " else c.ret ^ " ") (stub_name b) params

let table_function b index = Printf.sprintf "((%s_fn)kanv_gl_fns[%d])" (stub_name b) index

let gl_function b index = if linked_directly b.origin then b.command.name else table_function b index

(* The bytecode stub beside a native one: it decodes the boxed arguments
   (an array of them past five) and encodes the result. *)
let byte_twin ?(unit_result = false) ~name ~args ~encode () =
  let arity = max 1 (List.length args) in
  let decoded get = if args = [] then [ get 0 ] else List.mapi (fun i a -> decode_value (get i) a) args in
  let body call = if unit_result then Printf.sprintf "    %s;\n    return Val_unit;\n" call else Printf.sprintf "    return %s;\n" (encode call) in
  if arity > 5 then
    Printf.sprintf "value %s_byte(value* argv, int argc)\n{\n    (void)argc;\n%s}\n" name
      (body (Printf.sprintf "%s(%s)" name (String.concat ", " (decoded (Printf.sprintf "argv[%d]")))))
  else
    Printf.sprintf "value %s_byte(%s)\n{\n%s}\n" name
      (String.concat ", " (List.init arity (Printf.sprintf "value a%d")))
      (body (Printf.sprintf "%s(%s)" name (String.concat ", " (decoded (Printf.sprintf "a%d")))))

let scalar_params b =
  let args = List.map snd b.args in
  if args = [] then "value a0" else String.concat ", " (List.mapi c_native_param args)

let scalar_call b index =
  let exprs = List.mapi (fun i ((p : param), a) -> gl_scalar p.ctype (Printf.sprintf "a%d" i) a) b.args in
  Printf.sprintf "%s(%s)" (gl_function b index) (String.concat ", " exprs)

(* A scalar command's stub: the check, then a tail call through the table
   (a linked function too, which saves the jump through its PLT entry).
   Any other case goes to a cold twin that admits the call or refuses it;
   being a tail call too, it leaves the stub with no stack frame to set
   up.  The stub starts a cache line of its own.  The bytecode twin returns unit as well: the wrapper reads the
   status cell in both forms. *)
let fast_stub b index =
  let name = stub_name b in
  let trusted = if linked_directly b.origin then "KANV_GL_TRUSTED_LINKED" else "KANV_GL_TRUSTED" in
  let exprs = List.mapi (fun i ((p : param), a) -> gl_scalar p.ctype (Printf.sprintf "a%d" i) a) b.args in
  let call = Printf.sprintf "%s(%s)" (table_function b index) (String.concat ", " exprs) in
  let params = scalar_params b in
  let args = if b.args = [] then "a0" else String.concat ", " (List.mapi (fun i _ -> Printf.sprintf "a%d" i) b.args) in
  Printf.sprintf "KANV_GL_COLD static void %s_checked(%s)\n{\n    if (kanv_gl_admit(%d)) %s;\n}\n" name params index call
  ^ Printf.sprintf "KANV_GL_HOT void %s(%s)\n{\n    if (KANV_GL_UNLIKELY(!%s(%d))) {\n        %s_checked(%s);\n        return;\n    }\n    %s;\n}\n" name params trusted index
      name args call
  ^ byte_twin ~unit_result:true ~name ~args:(List.map snd b.args) ~encode:Fun.id ()

let need _ index = Printf.sprintf "kanv_gl_need(%d)" index

let encode_scalar = function
  | { repr = `Bool; _ } -> Printf.sprintf "Val_bool(%s)"
  | { repr = `Nativeint; _ } -> Printf.sprintf "caml_copy_nativeint((intnat)%s)"
  | { repr = `Int64; _ } -> Printf.sprintf "caml_copy_int64((int64_t)%s)"
  | _ -> Printf.sprintf "Val_long((intnat)%s)"

let scalar_value_stub b index s =
  let name = stub_name b in
  Printf.sprintf "value %s(%s)\n{\n    %s;\n    %s result = %s;\n    kanv_gl_after_call();\n    return %s;\n}\n" name
    (scalar_params b) (need b index) b.command.ret (scalar_call b index) (encode_scalar s "result")
  ^ byte_twin ~name ~args:(List.map snd b.args) ~encode:Fun.id ()

let index_of_param b name =
  let rec find i = function
    | [] -> raise (Unmapped (Printf.sprintf "%s: no parameter %s" b.command.name name))
    | ((q : param), _) :: r -> if q.pname = name then i else find (i + 1) r
  in
  find 0 b.args

(* The C expression of the size a "len" asks for, from the converted
   arguments c0, c1... *)
let len_expr b = function
  | Param (p, k) ->
      let i = index_of_param b p in
      Some (if k = 1 then Printf.sprintf "(intnat)c%d" i else Printf.sprintf "(intnat)c%d * %d" i k)
  | Const n -> Some (string_of_int n)
  | Computed | Unbounded -> None

(* The stub of a command that takes pointers or strings, or returns one:
   every argument a value.  It checks the context and the arguments, calls,
   and then hands the debug callback its messages. *)
let pointer_stub b index =
  let name = stub_name b in
  let c = b.command in
  let what = Printf.sprintf "\"Kanv_gl.Gl.%s\"" (function_name c.name) in
  let inputs = ref 0 in
  let input () =
    let v = Printf.sprintf "v%d" !inputs in
    incr inputs;
    v
  in
  let body = Buffer.create 512 in
  let line fmt = Printf.ksprintf (fun s -> Buffer.add_string body ("    " ^ s ^ "\n")) fmt in
  let flag b = if b then 1 else 0 in
  line "%s;" (need b index);
  let map_elements = ref None in
  let late = ref [] in
  let map_whole = b.result = Map { range = false } in
  List.iteri
    (fun i ((p : param), a) ->
      let cv = Printf.sprintf "c%d" i in
      (* map_buffer's element count comes second, before GL's access. *)
      if map_whole && i = 1 then ignore (input ());
      match a with
      | Scalar _ -> line "%s %s = %s;" p.ctype cv (gl_scalar p.ctype (decode_value (input ()) a) a)
      | Array { len; optional; ctype; _ } -> (
          let v = input () in
          line "%s %s = (%s)kanv_gl_array_data(%s, %d);" p.ctype cv p.ctype v (flag optional);
          match len_expr b len with
          | Some e -> late := Printf.sprintf "kanv_gl_check_elements(%s, %s, %s, \"%s\", %d);" what v e p.pname (flag optional) :: !late
          | None -> if ctype <> "GLchar" then late := Printf.sprintf "kanv_gl_check_elements(%s, %s, 1, \"%s\", %d);" what v p.pname (flag optional) :: !late)
      | Data { len; optional } -> (
          let v = input () in
          line "%s %s = kanv_gl_array_data(%s, %d);" p.ctype cv v (flag optional);
          match len_expr b len with
          | Some e -> late := Printf.sprintf "kanv_gl_check_bytes(%s, %s, %s, \"%s\", %d);" what v e p.pname (flag optional) :: !late
          | None -> ())
      | Offset_or_data { target; len } -> (
          let v = input () in
          line "%s %s = kanv_gl_offset_or_data(%s, %s, %s);" p.ctype cv what v (target_binding target);
          match len_expr b len with
          | Some e -> late := Printf.sprintf "kanv_gl_check_data_bytes(%s, %s, %s, \"%s\");" what v e p.pname :: !late
          | None -> ())
      | Offsets { len } -> (
          let v = input () in
          line "%s %s = (%s)kanv_gl_offsets(%s, %s);" p.ctype cv p.ctype what v;
          match len_expr b len with
          | Some e -> late := Printf.sprintf "kanv_gl_check_elements(%s, %s, %s, \"%s\", 0);" what v e p.pname :: !late
          | None -> ())
      | Name { optional; length } -> (
          let v = input () in
          line "%s %s = kanv_gl_name(%s, %s, %d);" p.ctype cv what v (flag optional);
          match length with
          | Some l -> late := Printf.sprintf "kanv_gl_check_name_length(%s, %s, (intnat)c%d);" what v (index_of_param b l) :: !late
          | None -> ())
      | Strings -> late := Printf.sprintf "STRINGS %s %s" cv (input ()) :: !late
      | Source ->
          let v = input () in
          line "const GLchar* source = String_val(%s);" v;
          line "GLint source_length = (GLint)caml_string_length(%s);" v;
          line "%s %s = &source;" p.ctype cv
      | Debug_proc -> line "%s %s = kanv_gl_debug_callback(%s);" p.ctype cv (input ())
      | Sync_pointer -> line "%s %s = (%s)Nativeint_val(%s);" p.ctype cv p.ctype (input ())
      | Count_of_strings -> line "%s %s = %s;" p.ctype cv (if c.name = "glShaderSource" then "1" else "0")
      | Null_user_param -> line "%s %s = NULL;" p.ctype cv
      | Source_lengths -> line "%s %s = &source_length;" p.ctype cv)
    b.args;
  (match b.result with
  | Map { range } ->
      let kind = Printf.sprintf "v%d" !inputs in
      if range then map_elements := Some (Printf.sprintf "kanv_gl_map_elements(%s, (intnat)c%d, %s)" what (index_of_param b "length") kind)
      else begin
        (* map_buffer target len access kind: len counts elements of the
           kind, at most the buffer's size. *)
        let len = "v1" in
        let buffer_is_named = (List.hd c.params).pname = "buffer" in
        map_elements := Some (Printf.sprintf "kanv_gl_map_whole(%s, %d, (GLuint)c0, Long_val(%s), %s)" what (flag buffer_is_named) len kind)
      end
  | _ -> ());
  (* Checks after every conversion, since a size may come later than the
     pointer it bounds; the string list last, the one allocation to free. *)
  let strings = ref None in
  List.iter
    (fun l ->
      if starts_with ~prefix:"STRINGS " l then strings := Some (String.split_on_char ' ' l)
      else Buffer.add_string body ("    " ^ l ^ "\n"))
    (List.rev !late);
  (match !map_elements with Some e -> line "intnat elements = %s;" e | None -> ());
  (match !strings with
  | Some [ _; cv; v ] ->
      let count = List.find_map (fun (i, (_, a)) -> if a = Count_of_strings then Some (Printf.sprintf "c%d" i) else None) (List.mapi (fun i x -> (i, x)) b.args) in
      let count = match count with Some c -> c | None -> raise (Unmapped (c.name ^ ": a string list without its count")) in
      let ctype = (List.nth c.params (int_of_string (String.sub cv 1 (String.length cv - 1)))).ctype in
      line "%s %s = kanv_gl_string_array(%s, %s, &%s);" ctype cv what v count
  | _ -> ());
  let exprs = List.mapi (fun i _ -> Printf.sprintf "c%d" i) b.args in
  let call = Printf.sprintf "%s(%s)" (gl_function b index) (String.concat ", " exprs) in
  (match b.result with Unit -> line "%s;" call | _ -> line "%s result = %s;" c.ret call);
  (match !strings with Some [ _; cv; _ ] -> line "kanv_gl_free_string_array(%s);" cv | _ -> ());
  line "kanv_gl_after_call();";
  (match b.result with
  | Unit -> line "return Val_unit;"
  | Value s -> line "return %s;" (encode_scalar s "result")
  | String_option -> line "return kanv_gl_string_option(result);"
  | Map _ -> line "return kanv_gl_mapped(v%d, result, elements);" !inputs);
  let arity = !inputs + match b.result with Map _ -> 1 | _ -> 0 in
  let arity = max arity 1 in
  let params = List.init arity (Printf.sprintf "value v%d") in
  let unit_arg = if !inputs = 0 && arity = 1 then "    (void)v0;\n" else "" in
  let native = Printf.sprintf "value %s(%s)\n{\n%s%s}\n" name (String.concat ", " params) unit_arg (Buffer.contents body) in
  if arity > 5 then
    native
    ^ Printf.sprintf "value %s_byte(value* argv, int argc)\n{\n    (void)argc;\n    return %s(%s);\n}\n" name name
        (String.concat ", " (List.init arity (Printf.sprintf "argv[%d]")))
  else native

let stub b index =
  if is_fast b then fast_stub b index
  else match b.result with Value s when is_scalar_value b -> scalar_value_stub b index s | _ -> pointer_stub b index

let version_word = function Some (a, b) -> Printf.sprintf "0x%x%02x" a b | None -> "0"

let c_file bindings =
  let b = Buffer.create (1 lsl 20) in
  let add = Buffer.add_string b in
  add "/* Generated by glgen from the Khronos registry: the stubs of Kanv_gl.Gl. */\n\n#include \"kanv_gl_load.h\"\n\n";
  List.iter (fun x -> if is_fast x || not (linked_directly x.origin) then add (typedef x)) bindings;
  add (Printf.sprintf "\nconst int kanv_gl_command_count = %d;\n" (List.length bindings));
  add "void* kanv_gl_fns[] = {\n";
  List.iter (fun x -> add (if linked_directly x.origin then Printf.sprintf "    (void*)%s,\n" x.command.name else "    NULL,\n")) bindings;
  add "};\nunsigned char kanv_gl_states[sizeof kanv_gl_fns / sizeof kanv_gl_fns[0]];\n";
  add "const struct kanv_gl_command kanv_gl_commands[] = {\n";
  List.iter
    (fun x ->
      let o = x.origin in
      add
        (Printf.sprintf "    {\"%s\", %s, %s, %d, %s},\n" x.command.name (version_word o.version) (version_word o.core_removed)
           (if linked_directly o then 1 else 0)
           (match o.providers with [] -> "NULL" | xs -> "\"" ^ String.concat " " xs ^ "\"")))
    bindings;
  add "};\n\n";
  List.iteri (fun i x -> add (stub x i); add "\n") bindings;
  Buffer.contents b

(* {1 The OCaml module} *)

let raw_name b = "kanv_" ^ function_name b.command.name

let external_decl b =
  let name = stub_name b in
  if is_fast b then
    let args = List.map (fun (_, a) -> ml_external_arg a) b.args in
    let args = if args = [] then [ "unit" ] else args in
    Printf.sprintf "  external %s : %s -> unit = \"%s_byte\" \"%s\" [@@noalloc]\n" (raw_name b) (String.concat " -> " args) name name
  else if is_scalar_value b then
    let args = List.map (fun (_, a) -> ml_external_arg a) b.args in
    let args = if args = [] then [ "unit" ] else args in
    let ret = ml_result b in
    Printf.sprintf "  external %s : %s -> %s = \"%s_byte\" \"%s\"\n" (if b.retained then raw_name b else function_name b.command.name) (String.concat " -> " args) ret name name
  else
    let arity = List.length (String.split_on_char '>' (ml_signature b)) - 1 in
    let byte = if arity > 5 then Printf.sprintf "\"%s_byte\" \"%s\"" name name else Printf.sprintf "\"%s\"" name in
    Printf.sprintf "  external %s : %s = %s\n" (if b.retained then raw_name b else function_name b.command.name) (ml_signature b) byte

let arg_names b = List.mapi (fun i _ -> Printf.sprintf "a%d" i) (ml_args b)

let wrapper b =
  let f = function_name b.command.name in
  if is_fast b then
    let args = match arg_names b with [] -> [ "()" ] | l -> l in
    Some
      (Printf.sprintf "  let[@inline] %s %s =\n    %s %s;\n    if !call_status <> 0 then failed \"%s\"\n" f (String.concat " " args) (raw_name b)
         (String.concat " " args) b.command.name)
  else if b.retained then
    (* GL reads these client arrays after the call: they stay reachable
       until the same array is set again. *)
    let args = arg_names b in
    let ml_arg_index = ref (-1) in
    let keep = ref "" and slot = ref "0" in
    List.iter
      (fun ((p : param), a) ->
        if ml_arg_type a <> None then begin
          incr ml_arg_index;
          let v = Printf.sprintf "a%d" !ml_arg_index in
          if p.pname = "index" then slot := v;
          match a with
          | Offset_or_data _ -> keep := Printf.sprintf "(match %s with `Data d -> keep \"%s\" %%s (Obj.repr d) | `Offset _ -> drop \"%s\" %%s);" v b.command.name b.command.name
          | Array _ -> keep := Printf.sprintf "keep \"%s\" %%s (Obj.repr %s);" b.command.name v
          | _ -> ()
        end)
      b.args;
    let keep = replace_all ~sub:"%s" ~by:!slot !keep in
    Some (Printf.sprintf "  let %s %s =\n    %s\n    %s %s\n" f (String.concat " " args) keep (raw_name b) (String.concat " " args))
  else None

let ml_enum_value (v, t) =
  match t with Some "ull" -> v ^ "L" | _ -> v

let ml_enum_type = function Some "ull" -> "int64" | _ -> "enum"

let enum_entries sel functions =
  List.map (fun (n, v, t) -> (enum_name ~functions n, n, ml_enum_value (v, t), ml_enum_type t)) sel.enums

let rules =
  {|(** {1:gl The whole OpenGL API}

    [Gl] is OpenGL 1.0 to 4.6 in the compatibility profile, and the debug
    output extensions, generated from the Khronos registry.  It follows
    the conventions of tgls (its [Tgl4.Gl]), so that a program written for
    tgls compiles with [open Kanv_gl] in place of [open Tgl4]:

    - Names: [gl] dropped, an underscore between a lower-case letter and an
      upper-case one, the rest lower-cased ([glTexImage2D] is
      [tex_image2d]).  Enums drop [GL_] and are lower-cased
      ([GL_TEXTURE_2D] is [texture_2d]); an enum whose name is a
      function's gets [_enum] ([viewport_enum]).  A name that does not
      start with a letter gets a leading [_], an OCaml keyword a trailing
      [_] ([true_], [type_]).
    - Scalars: GLenum is [enum], GLbitfield [bitfield], GLboolean [bool],
      the integer types, sizes and offsets [int], the 64-bit ones [int64]
      and [uint64], the floating types [float], GLsync [sync].
    - Pointers: a typed array is a bigarray of its element ([GLuint *] is
      [uint32_bigarray], [GLfloat *] a [float32_elt] bigarray);
      [void *] data is any bigarray, an [option] where GL accepts NULL;
      the [GLsizei *length] outputs are [option]s; a pointer that may be an
      offset into a bound buffer is [`Offset of int | `Data of bigarray];
      a string GL reads is a [string] (with no NUL in it), an array of
      strings a [string list], except in [shader_source] (one source);
      [get_string] and [get_stringi] return [string option].

    Every call raises [Kanv_gl.No_context] when no OpenGL context is
    current, and [Kanv_gl.Unavailable] when the current context lacks the
    function.  A pointer argument whose size the registry gives (another
    argument, or a constant) is checked against the bigarray: a short
    bigarray or a negative size raises [Invalid_argument], as do a NUL in
    a name, an [`Offset] when no buffer is bound to the target the call
    reads or writes, and a [`Data] when one is (GL would take its address
    for an offset).  Sizes GL computes from other arguments (pixel
    rectangles, parameter counts) are not checked past one element.

    The messages of the debug callback are handed to the OCaml closure
    after the GL call that caused them returns, on the same thread.
    Client arrays that GL reads after the call (the vertex array pointers,
    the select and feedback buffers) are kept reachable until the same
    array is set again.

    Not bound: |}

let unbound_text unbound =
  String.concat ", " (List.map (fun (n, _) -> "[" ^ n ^ "]") unbound)
  ^ " (they return client addresses through [void **] arguments).\n\n    Each function's comment names its GL command and the version or\n    extension that brings it. *)\n"

let types_sig =
  {|  (** {1 Types} *)

  type ('a, 'b) bigarray = ('a, 'b, Bigarray.c_layout) Bigarray.Array1.t
  (** The arrays GL reads and writes. *)

  val bigarray_byte_size : ('a, 'b) bigarray -> int
  (** The size of a bigarray in bytes. *)

  val string_of_bigarray : (char, Bigarray.int8_unsigned_elt) bigarray -> string
  (** The characters of a bigarray up to the first NUL. *)

  type bitfield = int
  type enum = int
  type enum_bigarray = (int32, Bigarray.int32_elt) bigarray
  type int16 = int
  type uint8 = int
  type uint32_bigarray = (int32, Bigarray.int32_elt) bigarray
  type uint64 = int64
  type uint64_bigarray = (int64, Bigarray.int64_elt) bigarray

  type sync
  (** A sync object ([GLsync]). *)

  type debug_proc = enum -> enum -> int -> enum -> string -> unit
  (** A debug callback: source, type, id, severity and message. *)

|}

let types_struct =
  {|  type ('a, 'b) bigarray = ('a, 'b, Bigarray.c_layout) Bigarray.Array1.t

  let bigarray_byte_size b = Bigarray.Array1.dim b * Bigarray.kind_size_in_bytes (Bigarray.Array1.kind b)

  let string_of_bigarray b =
    let n = Bigarray.Array1.dim b in
    let rec length i = if i < n && Bigarray.Array1.get b i <> '\000' then length (i + 1) else i in
    String.init (length 0) (Bigarray.Array1.get b)

  type bitfield = int
  type enum = int
  type enum_bigarray = (int32, Bigarray.int32_elt) bigarray
  type int16 = int
  type uint8 = int
  type uint32_bigarray = (int32, Bigarray.int32_elt) bigarray
  type uint64 = int64
  type uint64_bigarray = (int64, Bigarray.int64_elt) bigarray
  type sync = nativeint
  type debug_proc = enum -> enum -> int -> enum -> string -> unit

|}

type output = { ml : string; mli : string; c : string; unbound : (string * string) list; bindings : binding list }

let generate (sel : selection) : output =
  let unbound = List.filter_map (fun ((c : command), _) -> Stdlib.Option.map (fun r -> (c.name, r)) (unbound_reason c)) sel.bound in
  let bindings = List.filter_map (fun ((c : command), o) -> if unbound_reason c = None then Some (classify c o) else None) sel.bound in
  let functions = Hashtbl.create 2048 in
  List.iter
    (fun b ->
      let f = function_name b.command.name in
      if Hashtbl.mem functions f then failwith ("two commands are named " ^ f);
      Hashtbl.replace functions f ())
    bindings;
  let enums = enum_entries sel functions in
  let mli = Buffer.create (1 lsl 20) and ml = Buffer.create (1 lsl 20) in
  Buffer.add_string mli (rules ^ unbound_text unbound ^ "module Gl : sig\n" ^ types_sig ^ "  (** {1 Functions} *)\n\n");
  Buffer.add_string ml ("module Gl = struct\n" ^ types_struct);
  List.iter
    (fun b ->
      let f = function_name b.command.name in
      Buffer.add_string mli (Printf.sprintf "  val %s : %s\n  (** %s *)\n\n" f (ml_signature b) (doc_of b));
      Buffer.add_string ml (external_decl b);
      match wrapper b with Some w -> Buffer.add_string ml w | None -> ())
    bindings;
  Buffer.add_string mli "  (** {1 Enums} *)\n\n";
  Buffer.add_string ml "\n";
  List.iter
    (fun (name, _, value, ty) ->
      Buffer.add_string mli (Printf.sprintf "  val %s : %s\n" name ty);
      Buffer.add_string ml (Printf.sprintf "  let %s = %s\n" name value))
    enums;
  Buffer.add_string mli "end\n";
  Buffer.add_string ml "end\n";
  { ml = Buffer.contents ml; mli = Buffer.contents mli; c = c_file bindings; unbound; bindings }

(* The extensions bound beside the versions. *)
let default_extensions = [ "GL_ARB_debug_output"; "GL_KHR_debug" ]
