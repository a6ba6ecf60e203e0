# till_library(NAME <target> SOURCES ... DEPS ... [GUI | WIDGETS])
# Procedural units link Qt Core/Sql/Network/Xml only; units that draw (printing) add Gui;
# screen libraries add Widgets.
#
# One precompiled header per kind, shared by every library of that kind: a Qt header
# precompiles to about 250 MB, and one per library made each build folder several GB and
# cost minutes of compiling on a small machine.
set(TILL_QT_BASE Qt6::Core Qt6::Sql Qt6::Network Qt6::Xml Qt6::SerialPort)
set(TILL_QT_GUI Qt6::Gui)
set(TILL_QT_WIDGETS Qt6::Gui Qt6::Widgets Qt6::PrintSupport)

function(till_pch_host name)
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
till_pch_host(till_pch_base ${TILL_QT_BASE})
target_precompile_headers(till_pch_base PRIVATE <QtCore> <QtSql>)
till_pch_host(till_pch_gui ${TILL_QT_BASE} ${TILL_QT_GUI})
target_precompile_headers(till_pch_gui PRIVATE <QtCore> <QtSql> <QtGui>)
till_pch_host(till_pch_widgets ${TILL_QT_BASE} ${TILL_QT_WIDGETS})
target_precompile_headers(till_pch_widgets PRIVATE <QtCore> <QtSql> <QtWidgets>)

function(till_library)
  cmake_parse_arguments(T "WIDGETS;GUI" "NAME" "SOURCES;DEPS" ${ARGN})
  add_library(${T_NAME} STATIC ${T_SOURCES})
  target_include_directories(${T_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${T_NAME} PUBLIC ${TILL_QT_BASE} ${T_DEPS})
  if(T_WIDGETS)
    target_link_libraries(${T_NAME} PUBLIC ${TILL_QT_WIDGETS})
    target_precompile_headers(${T_NAME} REUSE_FROM till_pch_widgets)
  elseif(T_GUI)
    target_link_libraries(${T_NAME} PUBLIC ${TILL_QT_GUI})
    target_precompile_headers(${T_NAME} REUSE_FROM till_pch_gui)
  else()
    target_precompile_headers(${T_NAME} REUSE_FROM till_pch_base)
  endif()
endfunction()
