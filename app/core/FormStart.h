#pragma once

#include <exception>
#include <string_view>

#include "RelayConnection.h"

namespace dbtap {

// The end of creating the form, once its components exist: the relay's
// OnConnect goes to the form's MappedPortConnect, then FormCreate runs. An
// exception from it is shown with the platform's error box (`showError`, given
// the exception's text) and the window then opens idle.
template <class TForm, class TShowError>
void StartForm(TForm& form, TShowError showError) {
  form.MappedPort.OnConnect = [&form](TRelayConnection& connection) {
    form.MappedPortConnect(connection);
  };
  try {
    form.FormCreate();
  } catch (const std::exception& error) {
    showError(std::string_view(error.what()));
  }
}

}  // namespace dbtap
