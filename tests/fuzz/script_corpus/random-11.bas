Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = &h1F
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(1) As Integer
Dim gsa(3) As Sprite
Const Limit = 39
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gp = Make(Surface1.ScrollX)
  Dim g0 As Graphics = Make(3).Graphics
  g0.ForeColor = ga((gi Mod gi))
  g0.FillRect Surface1.ScrollX, 0, 2, 2
  g0.Pixel(1, 1) = g0.Pixel(Floor(36.5), 0)
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  Dim g1 As Graphics = Make(3).Graphics
  g1.ForeColor = (ga(gi) Mod (-44 \ 7))
  g1.FillRect Limit, 0, 2, 2
  g1.Pixel(1, 1) = g1.Pixel(Twice(-39), 0)
  Select Case (5310 + (Abs(gi) Mod -65))
    Case 0, 1
      Print "t5"
    Case 2 To 5
      If Limit < Abs(14114) Then gi = gi + 1 Else gs = ""
    Case Else
  End Select
  Surface1.Scroll 1, 0
  Dim g2 As Graphics = Make(3).Graphics
  g2.ForeColor = ((&h0F \ gi) + Abs(gi))
  g2.FillRect (Twice(gi) Mod Surface1.ScrollX), 0, 2, 2
  g2.Pixel(1, 1) = g2.Pixel(Len(Str(gi)), 0)
  If gsp Is Nothing Then gi = gi + 1 Else gs = ""
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  Select Case (Surface1.ScrollX Mod gi)
    Case 0, 1
      If (Not (gb And gb) And (gsp Is Nothing And Not gb)) Then
        gi = Floor((2.5 / Len(Mid(gs, 1 + Abs(3 Mod 4)))))
        gd = (Sqr(Abs(Sqr(Abs(Sqr(Abs(gd)))))) / Floor(Rnd()))
      ElseIf gsp Is Nothing Then
        gsa(RGB(Abs(gi) And 255, 0, 0)) = gsp
      Else
      End If
    Case 2 To 5
      Select Case gi
        Case 0, 1
          ga((5 \ Twice((0 * gi)))) = (Len(Str(gi)) * RGB(Surface1.ScrollX And 255, 0, 0))
        Case 2 To 5
          gp = Make(ga(-0))
        Case Else
      End Select
    Case Else
  End Select
  gs = Str((Len(Str(1)) + (Len(gs) * -50)))
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
