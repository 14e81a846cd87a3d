# SPDX-License-Identifier: MIT
# sw_link_chain(<target> <out-var> REACHES <lib>... [THROUGH <target>...]): the chain of targets
# ("a -> b -> Qt6::Widgets") through which <target> links one of the REACHES libraries, or an
# empty text when it does not. A breadth-first walk over LINK_LIBRARIES and
# INTERFACE_LINK_LIBRARIES; every target named inside a generator expression is followed, whatever
# its condition, so the check errs on the strict side. A REACHES name counts whether or not it is
# a target (a plain "xcb" too). The walk does not enter the THROUGH targets: what they link is
# allowed.
function(sw_link_chain target out)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "REACHES;THROUGH")
  set(forbidden)
  foreach(lib IN LISTS arg_REACHES)
    list(APPEND forbidden ${lib})
    if(TARGET ${lib})
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(aliased)
        list(APPEND forbidden ${aliased})
      endif()
    endif()
  endforeach()
  set(queue ${target})
  set(seen ${target} ${arg_THROUGH})
  set(via_${target} ${target})
  while(queue)
    list(POP_FRONT queue current)
    set(links)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(value ${current} ${property})
      if(value)
        list(APPEND links ${value})
      endif()
    endforeach()
    # Every name in the entries, generator expressions taken apart at "$<", ">", "," and a single
    # ":" (a "::" belongs to the name, as in Qt6::Widgets).
    string(REPLACE "::" "@@" names "${links}")
    string(REGEX REPLACE "[$<>,:]" ";" names "${names}")
    string(REPLACE "@@" "::" names "${names}")
    list(FILTER names EXCLUDE REGEX "^$")
    foreach(name IN LISTS names)
      if(name IN_LIST seen)
        continue()
      endif()
      set(chain "${via_${current}} -> ${name}")
      set(real ${name})
      if(TARGET ${name})
        get_target_property(aliased ${name} ALIASED_TARGET)
        if(aliased)
          set(real ${aliased})
        endif()
      endif()
      if(name IN_LIST forbidden OR real IN_LIST forbidden)
        set(${out} "${chain}" PARENT_SCOPE)
        return()
      endif()
      if(NOT TARGET ${name})
        continue()
      endif()
      list(APPEND seen ${name})
      list(APPEND queue ${name})
      set(via_${name} "${chain}")
    endforeach()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# sw_check_links(<what> REACHES <lib>... [THROUGH <target>...] STRICT <target>...
#                [WARN <target>...]): configuration fails when a STRICT target links one of the
# REACHES libraries (otherwise than through a THROUGH target), and warns for a WARN target. <what>
# names the libraries in the message: "X must link no <what>, but links them: <chain>".
function(sw_check_links what)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "REACHES;THROUGH;STRICT;WARN")
  foreach(mode STRICT WARN)
    foreach(target IN LISTS arg_${mode})
      if(NOT TARGET ${target})
        message(FATAL_ERROR "Link check: there is no target ${target}")
      endif()
      sw_link_chain(${target} chain REACHES ${arg_REACHES} THROUGH ${arg_THROUGH})
      if(NOT chain)
        continue()
      endif()
      set(text "${target} must link no ${what}, but links them: ${chain}")
      if(mode STREQUAL "STRICT")
        message(FATAL_ERROR "${text}")
      else()
        message(WARNING "${text}")
      endif()
    endforeach()
  endforeach()
endfunction()

# sw_check_widget_free(STRICT <target>... [WARN <target>...]): configuration fails when a STRICT
# target links Qt Widgets, and warns for a WARN target.
function(sw_check_widget_free)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "STRICT;WARN")
  sw_check_links("Qt Widgets" REACHES Qt6::Widgets STRICT ${arg_STRICT} WARN ${arg_WARN})
endfunction()

# sw_check_desktop_free(STRICT <target>... [THROUGH <target>...]): configuration fails when a
# STRICT target links Qt Network or libxcb, what only the desktop library (the display check, the
# window channel) may bring in, otherwise than through a THROUGH target.
function(sw_check_desktop_free)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "STRICT;THROUGH")
  sw_check_links("Qt Network and no xcb" REACHES Qt6::Network PkgConfig::XCB xcb
                 THROUGH ${arg_THROUGH} STRICT ${arg_STRICT})
endfunction()
